pragma ComponentBehavior: Bound
import QtQuick
import Tarvo
import Tarvo.Globals

// The newest log records, newest first, in a list with its own slim scroll bar. Every row keeps
// its entry (no recycling), so an opened entry stays open while records arrive above it.
Item {
    id: page

    readonly property alias view: view
    readonly property alias scroll_bar: scroll_bar
    readonly property int row_count: entries.count

    Accessible.role: Accessible.List

    Flickable {
        id: view
        anchors.fill: parent
        // Rows scrolled out of the page would otherwise cover, and take the clicks of, the
        // navigation strip, the title bar and the window's bottom margin.
        clip: true
        contentWidth: width
        contentHeight: list.height
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: list
            width: page.width

            Repeater {
                id: entries
                model: LogList.entries

                LogEntry {
                    required property var model
                    width: page.width - 14
                    entry: ({ time: model.time, level: model.level, message: model.message,
                              detail: model.detail, file: model.file, line: model.line,
                              build_id: model.build_id })
                }
            }

            Text {
                objectName: "empty_text"
                visible: entries.count === 0
                width: page.width - 14
                text: "暂无日志"
                font.pixelSize: 14
                color: page.shown_secondary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    SlimScrollBar {
        id: scroll_bar
        flickable: view
    }

    property color shown_secondary: Theme.secondary
    Behavior on shown_secondary { enabled: Motion.enabled; MotionColor {} }
}
