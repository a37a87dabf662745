import QtQuick
import Tarvo
import Tarvo.Globals

// "0.0.8 → 0.0.9": the running version, an arrow and the offered one, each text on one line
// and cut short with an ellipsis beyond `text_max_width`.
Item {
    id: row

    readonly property string current: AppInfo.version
    readonly property string offered: UpdateView.release.version
    readonly property real text_max_width: Math.max(0, (width - 40) * 0.5)
    property color current_color: Theme.secondary
    property color offered_color: Theme.foreground
    Behavior on current_color { enabled: Motion.enabled; MotionColor {} }
    Behavior on offered_color { enabled: Motion.enabled; MotionColor {} }

    implicitHeight: Math.max(20, current_text.implicitHeight, offered_text.implicitHeight)
    height: implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: "可从 " + current + " 更新到 " + offered

    // Each text wants its natural width up to the limit; a row too narrow for both takes the
    // shortfall from the two in equal parts, never below 0.
    readonly property real current_wanted: Math.min(Math.ceil(current_text.implicitWidth), text_max_width)
    readonly property real offered_wanted: Math.min(Math.ceil(offered_text.implicitWidth), text_max_width)
    readonly property var widths: share(width - 40, current_wanted, offered_wanted)
    readonly property real group_width: widths[0] + widths[1] + 40

    function share(room, a, b) {
        const shortfall = a + b - Math.max(0, room)
        if (shortfall <= 0) return [a, b]
        let cut = shortfall / 2
        if (a < cut) return [0, Math.max(0, b - (shortfall - a))]
        if (b < cut) return [Math.max(0, a - (shortfall - b)), 0]
        return [a - cut, b - cut]
    }

    Row {
        x: Math.max(0, (row.width - row.group_width) / 2)
        height: row.height
        spacing: 10

        Text {
            id: current_text
            objectName: "current_version"
            width: row.widths[0]
            anchors.verticalCenter: parent.verticalCenter
            text: row.current
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.weight: 400
            color: row.current_color
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
        IconView {
            objectName: "version_arrow"
            anchors.verticalCenter: parent.verticalCenter
            icon: Icons.arrow_right
            size: 20
            color: row.current_color
        }
        Text {
            id: offered_text
            objectName: "offered_version"
            width: row.widths[1]
            anchors.verticalCenter: parent.verticalCenter
            text: row.offered
            textFormat: Text.PlainText
            font.pixelSize: 24
            font.weight: 600
            color: row.offered_color
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
