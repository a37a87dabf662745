import QtQuick
import Tarvo
import Tarvo.Globals

// The option that switches off Windows' own network-login pop-up; it can change only once the
// policy's state could be read.
Item {
    id: ncsi

    property alias checked: option.checked
    readonly property bool interactive: enabled && AppState.system_settings.ncsi_known
    readonly property alias option: option

    implicitWidth: option.implicitWidth
    implicitHeight: 30

    CheckOption {
        id: option
        width: ncsi.width
        height: Math.max(30, Math.min(ncsi.height, maximum_height))
        text: "禁用 Windows 网络认证弹窗"
        enabled: ncsi.interactive
    }
}
