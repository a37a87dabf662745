import QtQuick
import Tarvo
import QtQuick.Layouts
import Tarvo.Globals

// The five option sections of the settings page. The controls edit only the three values the
// page hands in: the settings record and the two system options.
ColumnLayout {
    id: form

    // A plain object with the fields of AppState.settings.
    property var settings: ({})
    property bool login_start: false
    property bool ncsi_disabled: false
    readonly property alias set_account_button: set_account_button
    readonly property alias reconnect_options: reconnect_options
    readonly property alias enhanced_security_option: enhanced_security_option
    readonly property alias close_to_tray_option: close_to_tray_option
    readonly property alias login_start_option: login_start_option
    readonly property alias ncsi_option: ncsi_option
    readonly property alias dorm_zone_options: dorm_zone_options

    signal set_account_clicked()

    // Replaces one field, so that every other field keeps its edited value. Controls that report
    // their first value before the page has handed in a record change nothing.
    function set_field(name, value) {
        if (!(name in settings) || settings[name] === value) return
        const copy = Object.assign({}, settings)
        copy[name] = value
        settings = copy
    }

    spacing: 15

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true

        SectionHeading { text: "校园网账号"; icon: Icons.id_card; Layout.fillWidth: true }
        ActionButton {
            id: set_account_button
            objectName: "set_account_button"
            text: "设置账号"
            icon: Icons.pointer
            enabled: form.enabled
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
            onClicked: form.set_account_clicked()
        }
    }

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true

        SectionHeading { text: "自动重连"; icon: Icons.refresh; Layout.fillWidth: true }
        ReconnectOptions {
            id: reconnect_options
            enabled: form.enabled
            Layout.fillWidth: true
            onCheck_interval_secsChanged: form.set_field("check_interval_secs",
                                                         check_interval_secs)
            onCheck_on_network_changeChanged: form.set_field("check_on_network_change",
                                                             check_on_network_change)
            onCheck_on_wakeChanged: form.set_field("check_on_wake", check_on_wake)
            Binding on check_interval_secs { value: form.settings.check_interval_secs ?? 0 }
            Binding on check_on_network_change { value: !!form.settings.check_on_network_change }
            Binding on check_on_wake { value: !!form.settings.check_on_wake }
        }
    }

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true

        SectionHeading { text: "认证安全"; icon: Icons.shield_check; Layout.fillWidth: true }
        CheckOption {
            id: enhanced_security_option
            objectName: "enhanced_security_option"
            text: "宿舍区增强安全校验"
            enabled: form.enabled
            Layout.fillWidth: true
            Layout.minimumHeight: 30
            Layout.preferredHeight: 30
            Layout.maximumHeight: maximum_height
            onCheckedChanged: form.set_field("dorm_enhanced_security", checked)
            Binding on checked { value: !!form.settings.dorm_enhanced_security }
        }
    }

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true

        SectionHeading { text: "窗口与启动"; icon: Icons.app_window; Layout.fillWidth: true }
        CheckOption {
            id: close_to_tray_option
            objectName: "close_to_tray_option"
            text: "关闭窗口后留在系统托盘"
            enabled: form.enabled
            Layout.fillWidth: true
            Layout.minimumHeight: 30
            Layout.preferredHeight: 30
            Layout.maximumHeight: maximum_height
            onCheckedChanged: form.set_field("close_to_tray", checked)
            Binding on checked { value: !!form.settings.close_to_tray }
        }
        CheckOption {
            id: login_start_option
            objectName: "login_start_option"
            visible: AppState.login_start_read
            text: AppState.system_settings.login_start_state
                  === LoginStartState.AlsoOn
                  ? "登录时自动启动（请在系统设置的“登录项”中允许）"
                  : AppState.login_start_available ? "登录时自动启动" : "无法读取登录启动设置"
            enabled: form.enabled && AppState.login_start_available
            Layout.fillWidth: true
            Layout.minimumHeight: 30
            Layout.preferredHeight: 30
            Layout.maximumHeight: maximum_height
            onCheckedChanged: form.login_start = checked
            Binding on checked { value: form.login_start }
        }
        NcsiOption {
            id: ncsi_option
            objectName: "ncsi_option"
            visible: AppState.windows
            enabled: form.enabled
            Layout.fillWidth: true
            Layout.minimumHeight: 30
            Layout.preferredHeight: 30
            Layout.maximumHeight: Math.max(30, option.maximum_height)
            onCheckedChanged: form.ncsi_disabled = checked
            Binding on checked { value: form.ncsi_disabled }
        }
    }

    ColumnLayout {
        spacing: 4
        Layout.fillWidth: true

        SectionHeading { text: "高级设置"; icon: Icons.sliders; Layout.fillWidth: true }
        DormZoneOptions {
            id: dorm_zone_options
            enabled: form.enabled
            Layout.fillWidth: true
            onSeamless_authChanged: form.set_field("dorm_seamless_auth", seamless_auth)
            onPhone_deviceChanged: form.set_field("dorm_device_type", phone_device
                                                    ? DeviceType.Phone
                                                    : DeviceType.NonPhone)
            Binding on seamless_auth { value: !!form.settings.dorm_seamless_auth }
            Binding on phone_device {
                value: form.settings.dorm_device_type === DeviceType.Phone
            }
        }
    }
}
