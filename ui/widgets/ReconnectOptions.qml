import QtQuick
import Tarvo
import QtQuick.Layouts
import Tarvo.Globals

// The automatic checks: the interval of the periodic check and, on Windows and macOS, the
// network-change and wake triggers.
ColumnLayout {
    id: section

    property alias check_interval_secs: interval.value
    property alias check_on_network_change: network_option.checked
    property alias check_on_wake: wake_option.checked
    readonly property alias interval_box: interval
    readonly property alias network_option: network_option
    readonly property alias wake_option: wake_option

    spacing: 4

    property color shown_foreground: Theme.foreground
    property color shown_secondary: Theme.secondary
    Behavior on shown_foreground { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_secondary { enabled: Motion.enabled; MotionColor {} }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        Layout.minimumHeight: Math.max(34, caption.implicitHeight, unit.implicitHeight,
                                       hint.implicitHeight)

        Text {
            id: caption
            text: "定时检查"
            font.pixelSize: 16
            color: section.shown_foreground
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            Layout.minimumWidth: 0
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SpinBox {
            id: interval
            objectName: "interval"
            minimum: AppState.reconnect_interval_min
            maximum: AppState.reconnect_interval_max
            enabled: section.enabled
            accessible_label: "每轮检查结束后等待的秒数，0 表示关闭定时检查"
            Layout.minimumWidth: 132
            Layout.maximumWidth: 132
        }
        Text {
            id: unit
            text: "秒"
            font.pixelSize: 16
            color: section.shown_foreground
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            Layout.minimumWidth: 0
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: hint
            objectName: "range_hint"
            text: "（" + AppState.reconnect_interval_min + " ~ " + AppState.reconnect_interval_max
                  + " 秒，0 表示关闭）"
            font.pixelSize: 14
            color: section.shown_secondary
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            Layout.minimumWidth: 0
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillWidth: true }
    }

    CheckOption {
        id: network_option
        objectName: "network_option"
        text: "网络状态变化时"
        visible: AppState.windows_or_macos
        enabled: section.enabled
        Layout.fillWidth: true
        Layout.minimumHeight: 30
        Layout.preferredHeight: 30
        Layout.maximumHeight: maximum_height
    }
    CheckOption {
        id: wake_option
        objectName: "wake_option"
        text: "从睡眠唤醒时"
        visible: AppState.windows_or_macos
        enabled: section.enabled
        Layout.fillWidth: true
        Layout.minimumHeight: 30
        Layout.preferredHeight: 30
        Layout.maximumHeight: maximum_height
    }
}
