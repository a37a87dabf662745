import QtQuick
import Tarvo
import Tarvo.Globals

// One log record: a header with the level, time and message that opens, on a click, Space or
// Return, onto the record's detail and source line. The open state belongs to the entry and
// survives rows arriving above it.
Item {
    id: log_entry

    property var entry: ({ time: "", level: LogList.Level.Info, message: "", detail: "", file: "", line: 0,
                           build_id: "" })
    property bool expanded: false
    readonly property string source_text: entry.file === "" ? ""
        : entry.build_id + " " + entry.file + (entry.line >= 1 ? ":" + entry.line : "")
    readonly property alias header: header

    function toggle() { expanded = !expanded }

    property real header_height: Math.max(36, Math.max(badge.height, time_text.implicitHeight,
                                                       message_text.height, 15) + 8)
    property real body_height: expanded ? body_column.implicitHeight : 0
    Behavior on header_height { enabled: Motion.enabled; MotionNumber { duration: Motion.short_duration } }
    Behavior on body_height { enabled: Motion.enabled; MotionNumber {} }

    implicitHeight: header_height + body_height
    height: implicitHeight
    Accessible.role: Accessible.ListItem

    property color shown_secondary: Theme.secondary
    property color shown_foreground: Theme.foreground
    Behavior on shown_secondary { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_foreground { enabled: Motion.enabled; MotionColor {} }

    Pressable {
        id: header
        objectName: "header"
        width: log_entry.width
        height: log_entry.header_height
        onClicked: log_entry.toggle()

        Accessible.role: Accessible.Button
        Accessible.name: log_entry.entry.time + " " + badge.text + " " + log_entry.entry.message
        Accessible.onPressAction: log_entry.toggle()
        AccessibleState.expandable: true
        AccessibleState.expanded: log_entry.expanded

        property color shown_fill: hovered || log_entry.expanded ? Theme.control_fill
                                                                 : "transparent"
        Behavior on shown_fill { enabled: Motion.enabled; MotionColor {} }

        Rectangle {
            anchors.fill: parent
            radius: 6
            color: header.shown_fill
            clip: true

            LevelText {
                id: badge
                objectName: "badge"
                x: 6
                anchors.verticalCenter: parent.verticalCenter
                width: implicitWidth
                level: log_entry.entry.level
                font_size: 12
                accessible_role: Accessible.NoRole
            }
            Text {
                id: time_text
                objectName: "time"
                x: badge.x + badge.width + 8
                anchors.verticalCenter: parent.verticalCenter
                text: log_entry.entry.time
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: log_entry.shown_secondary
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
            Text {
                id: message_text
                objectName: "message"
                x: time_text.x + time_text.implicitWidth + 8
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, chevron.x - 8 - x)
                text: log_entry.entry.message
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: log_entry.shown_foreground
                verticalAlignment: Text.AlignVCenter
                wrapMode: log_entry.expanded ? Text.WrapAnywhere : Text.NoWrap
                elide: log_entry.expanded ? Text.ElideNone : Text.ElideRight
                Accessible.ignored: true
            }
            IconView {
                id: chevron
                objectName: "chevron"
                x: header.width - 6 - 15
                anchors.verticalCenter: parent.verticalCenter
                size: 15
                icon: Icons.chevron_right
                color: log_entry.shown_secondary
                rotation: log_entry.expanded ? 90 : 0
                Behavior on rotation { enabled: Motion.enabled; MotionNumber { duration: Motion.short_duration } }
            }
        }

        FocusRing {
            x: 3
            y: 3
            width: header.width - 6
            height: header.height - 6
            border.color: Theme.accent
            visible: header.activeFocus && WindowEventState.focus_visible
        }
    }

    Item {
        objectName: "body"
        y: log_entry.header_height
        width: log_entry.width
        height: log_entry.body_height
        clip: true
        opacity: log_entry.expanded ? 1 : 0
        Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

        Column {
            id: body_column
            y: (log_entry.body_height - implicitHeight) / 2
            width: log_entry.width
            padding: 6
            spacing: 3

            Text {
                objectName: "detail"
                visible: log_entry.entry.detail !== ""
                width: log_entry.width - 12
                text: log_entry.entry.detail
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: log_entry.shown_secondary
                wrapMode: Text.WrapAnywhere
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "source"
                visible: log_entry.source_text !== ""
                width: log_entry.width - 12
                text: log_entry.source_text
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: log_entry.shown_secondary
                wrapMode: Text.WrapAnywhere
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
