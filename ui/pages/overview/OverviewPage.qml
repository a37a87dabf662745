import QtQuick
import Tarvo
import Tarvo.Globals

// The connection state the scheduler publishes, whether a check runs, and the button that asks
// for a check at once.
Item {
    id: page

    readonly property int status: AppState.connection_status
    readonly property string status_text: status === 1 ? "在线" : status === 2 ? "离线"
                                        : status === 3 ? "无法确认认证结果" : "连接中"
    readonly property color indicator_color: status === 2 ? Theme.danger
                                           : status === 1 ? Theme.online : Theme.secondary
    readonly property alias retry_button: retry_button

    property color shown_foreground: Theme.foreground
    property color shown_secondary: Theme.secondary
    Behavior on shown_foreground { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_secondary { enabled: Motion.enabled; MotionColor {} }

    Column {
        anchors.centerIn: parent
        width: Math.min(page.width, Math.max(status_row.implicitWidth, retry_button.implicitWidth,
                                             hint.implicitWidth))
        spacing: 15

        Row {
            id: status_row
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10

            Spinner {
                objectName: "indicator"
                anchors.verticalCenter: parent.verticalCenter
                brush: page.indicator_color
                indeterminate: AppState.checking
            }
            Text {
                objectName: "status_text"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, Math.max(0, page.width - 30))
                text: page.status_text
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: page.shown_foreground
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text + (AppState.checking && page.status !== 0 ? "，正在检测" : "")
            }
        }

        ActionButton {
            id: retry_button
            objectName: "retry_button"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, page.width)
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
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, page.width)
            height: page.status === 2 ? implicitHeight : 0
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
