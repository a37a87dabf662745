import QtQuick
import Tarvo
import Tarvo.Globals

// The connection state the scheduler publishes, whether a check runs, and the button that asks
// for a check at once.
Item {
    id: page

    readonly property int status: AppState.connection_status
    readonly property string status_text: status === AppState.ConnectionState.Online ? "在线"
        : status === AppState.ConnectionState.Offline ? "离线"
        : status === AppState.ConnectionState.Unconfirmed ? "无法确认认证结果" : "连接中"
    readonly property color indicator_color: status === AppState.ConnectionState.Offline
        ? Theme.danger : status === AppState.ConnectionState.Online ? Theme.online : Theme.secondary
    readonly property alias retry_button: retry_button

    property color shown_foreground: Theme.foreground
    property color shown_secondary: Theme.secondary
    Behavior on shown_foreground { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_secondary { enabled: Motion.enabled; MotionColor {} }

    // Placed by hand rather than by a Column: a positioner skips a 0 px item together with the
    // spacing above it, and the collapsed hint keeps its 15 px.
    Item {
        id: column
        objectName: "column"
        width: page.width
        height: status_row.height + 15 + retry_button.height + 15 + hint.height
        y: (page.height - height) / 2

        Item {
            id: status_row
            objectName: "status_row"
            x: (column.width - width) / 2
            width: Math.max(30, Math.min(column.width, 30 + Math.ceil(status_text.implicitWidth)))
            height: Math.max(20, status_text.height)

            Spinner {
                objectName: "indicator"
                y: (status_row.height - height) / 2
                brush: page.indicator_color
                indeterminate: AppState.checking
            }
            Text {
                id: status_text
                objectName: "status_text"
                x: 30
                y: (status_row.height - height) / 2
                width: status_row.width - 30
                text: page.status_text
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: page.shown_foreground
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text + (AppState.checking && page.status !== AppState.ConnectionState.Connecting ? "，正在检测" : "")
            }
        }

        ActionButton {
            id: retry_button
            objectName: "retry_button"
            x: (column.width - width) / 2
            y: status_row.height + 15
            // The label may wrap, so the narrowest button is its padding and icon.
            width: Math.max(49, Math.min(implicitWidth, column.width))
            height: implicitHeight
            text: "尝试重连"
            icon: Icons.refresh
            border_color: Theme.divider
            enabled: !AppState.checking
            onClicked: AppState.request_reconnect()
        }

        Text {
            id: hint
            objectName: "hint"
            x: (column.width - width) / 2
            y: retry_button.y + retry_button.height + 15
            width: Math.min(Math.ceil(implicitWidth), column.width)
            height: page.status === AppState.ConnectionState.Offline ? implicitHeight : 0
            clip: true
            text: "遇到问题？去看看日志"
            font.pixelSize: 16
            color: page.shown_secondary
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Behavior on height { enabled: Motion.enabled; MotionNumber {} }
        }
    }
}
