import QtQuick
import QtQuick.Layouts
import Tarvo
import Tarvo.Globals

// The first-run setup: a title, a progress bar, a carousel of steps and a footer with the back
// and primary buttons. The last step hands everything collected to SetupState.finish_setup;
// the page keeps the system options fresh while it is on screen.
Item {
    id: page

    property var screen_transition: ({ index: 1, position: 1, settled: true })
    // How often the system options are read again while the wizard is on screen.
    property int refresh_interval: 3000

    readonly property bool page_active: screen_transition.index === 1 && screen_transition.settled
    readonly property real content_width: width

    // Which steps take part, and their places; a step left out takes no index.
    readonly property int data_directory_index: SetupState.directory_not_empty ? 1 : 0
    readonly property bool account_step_exists: !SetupState.skip_account_step
    readonly property int account_index: account_step_exists ? data_directory_index + 1 : -1
    readonly property int close_behaviour_index: data_directory_index + 1
                                                  + (account_step_exists ? 1 : 0)
    readonly property int auto_reconnect_index: close_behaviour_index + 1
    readonly property bool login_start_step_exists: AppState.login_start_read
    readonly property int login_start_index: login_start_step_exists ? close_behaviour_index + 2
                                                                      : -1
    // Linux has no network-probe policy to offer.
    readonly property bool network_prompt_step_exists: AppState.windows
    readonly property int network_prompt_index: network_prompt_step_exists
        ? close_behaviour_index + 2 + (login_start_step_exists ? 1 : 0) : -1
    readonly property int step_count: close_behaviour_index + 2 + (login_start_step_exists ? 1 : 0)
                                      + (network_prompt_step_exists ? 1 : 0)

    property int step: 0
    property real step_position: step
    // Set while a step change must not slide (a step that vanished under the user).
    property bool jumping: false
    readonly property bool moving: Math.abs(step_position - step) > 0.001
    readonly property bool saving: SetupState.status.kind === StatusKind.Running
    readonly property bool ready: page_active && AppState.system_settings.loaded && !saving
                                  && !moving
    readonly property bool last_step: step + 1 === step_count

    readonly property bool program_directory_step_current: SetupState.directory_not_empty
                                                           && step === 0
    readonly property bool data_directory_step_current: step === data_directory_index
    readonly property bool account_step_current: account_step_exists && step === account_index
    readonly property bool close_behaviour_step_current: step === close_behaviour_index
    readonly property bool auto_reconnect_step_current: step === auto_reconnect_index
    readonly property bool login_start_step_current: login_start_step_exists
                                                     && step === login_start_index
    readonly property bool network_prompt_step_current: network_prompt_step_exists
                                                         && step === network_prompt_index
    readonly property bool program_directory_step_settled: program_directory_step_current && ready
    readonly property bool data_directory_step_settled: data_directory_step_current && ready
    readonly property bool account_step_settled: account_step_current && ready
    readonly property bool close_behaviour_step_settled: close_behaviour_step_current && ready
    readonly property bool auto_reconnect_step_settled: auto_reconnect_step_current && ready
    readonly property bool login_start_step_settled: login_start_step_current && ready
    readonly property bool network_prompt_step_settled: network_prompt_step_current && ready

    readonly property bool back_enabled: ready
    readonly property bool primary_enabled: ready && (!account_step_current
        || (account_form.account !== "" && account_form.password !== ""))
    readonly property string primary_text: saving ? "正在保存"
        : last_step ? "保存设置"
        : program_directory_step_current ? "仍然继续"
        : data_directory_step_current ? "确认目录"
        : "下一步"
    readonly property var primary_icon: last_step ? Icons.save : Icons.chevron_right

    property alias close_to_tray: close_option.checked
    property alias login_start: login_option.checked
    readonly property bool login_start_checkbox_enabled: login_start_step_settled
                                                         && AppState.login_start_available
    readonly property string login_start_label:
        AppState.system_settings.login_start_state === LoginStartState.AlsoOn
        ? "登录时自动启动（请在系统设置的“登录项”中允许）"
        : AppState.login_start_available ? "登录时自动启动" : "无法读取登录启动设置"

    readonly property bool refresh_wanted: page_active && !saving
    readonly property bool refresh_running: refresh_wanted

    // The values the system reports; each change overrides what the user ticked.
    readonly property bool system_login_start: AppState.login_start_enabled
    readonly property bool system_ncsi_disabled: AppState.system_settings.ncsi_probe_disabled
    onSystem_login_startChanged: login_start = system_login_start
    onSystem_ncsi_disabledChanged: ncsi_option.checked = system_ncsi_disabled

    readonly property alias primary_button: primary_button
    readonly property alias back_button: back_slot.item
    readonly property alias account_form: account_form
    readonly property alias close_option: close_option
    readonly property alias reconnect_options: reconnect_options
    readonly property alias login_option: login_option
    readonly property alias ncsi_option: ncsi_option
    readonly property alias carousel: carousel

    // The wizard's record: the stored one until the user changes any of the linked controls,
    // from then on the wizard's own, all of it.
    property var settings: AppState.settings
    function set_setting(name, value) {
        if (settings[name] === value) return
        // A record of its own, so that the binding ends and nothing stored later reaches it.
        const edited = Object.assign({}, settings)
        edited[name] = value
        settings = edited
    }
    // The choices against the system state as it is now; a state that could not be read is
    // never changed.
    function submission() {
        const system = AppState.system_settings
        return {
            login_start_changed: AppState.login_start_available
                                 && login_start !== AppState.login_start_enabled,
            login_start: login_start,
            ncsi_disabled: ncsi_option.checked,
            ncsi_changed: system.ncsi_known && ncsi_option.checked !== system.ncsi_probe_disabled,
            settings: settings
        }
    }
    function advance_or_finish() {
        if (!primary_enabled) return
        if (!last_step) {
            step = step + 1
            return
        }
        SetupState.finish_setup(submission(), account_form.account, account_form.password)
    }
    function go_back() {
        if (!ready || step === 0) return
        const cleared = SetupState.status
        cleared.text = ""
        cleared.kind = StatusKind.Idle
        SetupState.status = cleared
        step = step - 1
    }
    function focus_primary_button() { primary_button.forceActiveFocus(Qt.OtherFocusReason) }
    // The step's controls are enabled by the same flag, so the focus moves once they are.
    function focus_when_settled(settled_flag, target) {
        // The linter takes Qt.callLater for a property.
        Qt.callLater(() => { if (page[settled_flag]) target() }) // qmllint disable type
    }

    onStep_countChanged: {
        if (step < step_count) return
        // The step under the user is gone: stay on the last one, in place.
        jumping = true
        step = step_count - 1
        jumping = false
    }

    onProgram_directory_step_settledChanged: {
        if (program_directory_step_settled)
            focus_when_settled("program_directory_step_settled", focus_primary_button)
    }
    onData_directory_step_settledChanged: {
        if (data_directory_step_settled)
            focus_when_settled("data_directory_step_settled", focus_primary_button)
    }
    onAccount_step_settledChanged: {
        if (account_step_settled)
            focus_when_settled("account_step_settled", account_form.focus_account_input)
    }
    onClose_behaviour_step_settledChanged: {
        if (close_behaviour_step_settled)
            focus_when_settled("close_behaviour_step_settled",
                               () => close_option.forceActiveFocus(Qt.OtherFocusReason))
    }
    onAuto_reconnect_step_settledChanged: {
        if (auto_reconnect_step_settled)
            focus_when_settled("auto_reconnect_step_settled",
                               reconnect_options.interval_box.focus_input)
    }
    onLogin_start_step_settledChanged: {
        if (!login_start_step_settled) return
        focus_when_settled("login_start_step_settled", () => {
            if (AppState.login_start_available) login_option.forceActiveFocus(Qt.OtherFocusReason)
            else focus_primary_button()
        })
    }
    onNetwork_prompt_step_settledChanged: {
        if (!network_prompt_step_settled) return
        focus_when_settled("network_prompt_step_settled", () => {
            if (AppState.system_settings.ncsi_known)
                ncsi_option.option.forceActiveFocus(Qt.OtherFocusReason)
            else focus_primary_button()
        })
    }
    onRefresh_wantedChanged: if (refresh_wanted) AppState.load_system_settings()
    // The typed password does not outlive the wizard's time on screen.
    onPage_activeChanged: if (!page_active) account_form.password = ""

    Timer {
        objectName: "refresh_timer"
        interval: page.refresh_interval
        repeat: true
        running: page.refresh_running
        onTriggered: AppState.load_system_settings()
    }

    Behavior on step_position {
        enabled: Motion.enabled && !WindowEventState.content_hidden && !page.jumping
        MotionNumber {}
    }

    x: (1 - screen_transition.position) * 10
    opacity: Math.max(0, 1 - Math.abs(1 - screen_transition.position))
    visible: opacity > 0

    ColumnLayout {
        anchors.fill: parent
        spacing: 5

        StepText {
            objectName: "title"
            Layout.fillWidth: true
            secondary: true
            text: SetupState.resetup ? "重新设置" : "首次设置"
        }

        Rectangle {
            objectName: "progress_track"
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            color: page.shown_track

            Rectangle {
                objectName: "progress_fill"
                width: (page.step_position + 1) * page.content_width / page.step_count
                height: 2
                color: page.shown_fill
            }
        }

        Item {
            id: carousel
            objectName: "carousel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            Layout.preferredHeight: 0
            clip: true

            StepPanel {
                objectName: "program_directory_panel"
                width: carousel.width
                height: carousel.height
                index: SetupState.directory_not_empty ? 0 : -1
                position: page.step_position
                current: page.program_directory_step_current
                heading: "当前目录中已有其他文件"

                LevelText {
                    objectName: "directory_warning"
                    width: parent.width
                    level: LogList.Level.Warn
                    font_size: 18
                    text: "请新建一个空的文件夹作为程序的长期存放位置，把程序移动进去，然后重新启动"
                }
                StepText {
                    objectName: "program_directory_text"
                    width: parent.width
                    font.pixelSize: 18
                    breaks_anywhere: true
                    text: SetupState.data_directory
                }
            }

            StepPanel {
                objectName: "data_directory_panel"
                width: carousel.width
                height: carousel.height
                index: page.data_directory_index
                position: page.step_position
                current: page.data_directory_step_current
                heading: "确认安装目录"

                StepText {
                    width: parent.width
                    secondary: true
                    text: "配置和日志将保存在程序所在目录"
                }
                StepText {
                    objectName: "data_directory_text"
                    width: parent.width
                    font.pixelSize: 18
                    breaks_anywhere: true
                    text: SetupState.data_directory
                }
            }

            StepPanel {
                objectName: "account_panel"
                width: carousel.width
                height: carousel.height
                index: page.account_index
                position: page.step_position
                current: page.account_step_current
                heading: "校园网账号"

                AccountForm {
                    id: account_form
                    objectName: "account_form"
                    width: parent.width
                    enabled: page.account_step_settled
                    onAccepted: page.advance_or_finish()
                }
            }

            StepPanel {
                objectName: "close_behaviour_panel"
                width: carousel.width
                height: carousel.height
                index: page.close_behaviour_index
                position: page.step_position
                current: page.close_behaviour_step_current
                heading: "关闭窗口时"

                CheckOption {
                    id: close_option
                    objectName: "close_to_tray_option"
                    width: parent.width
                    height: 30
                    text: "关闭窗口后留在系统托盘"
                    enabled: page.close_behaviour_step_settled
                    onCheckedChanged: page.set_setting("close_to_tray", checked)
                    Binding on checked { value: page.settings.close_to_tray }
                }
                StepText {
                    width: parent.width
                    secondary: true
                    text: "启用后，关闭程序时，程序将退出至系统托盘，持续检测网络状态，并在必要时重连"
                }
                RecommendedTag { width: parent.width }
            }

            StepPanel {
                objectName: "auto_reconnect_panel"
                width: carousel.width
                height: carousel.height
                index: page.auto_reconnect_index
                position: page.step_position
                current: page.auto_reconnect_step_current
                heading: "自动重连"

                ReconnectOptions {
                    id: reconnect_options
                    objectName: "reconnect_options"
                    width: parent.width
                    enabled: page.auto_reconnect_step_settled
                    onCheck_interval_secsChanged: page.set_setting("check_interval_secs",
                                                                   check_interval_secs)
                    onCheck_on_network_changeChanged: page.set_setting("check_on_network_change",
                                                                       check_on_network_change)
                    onCheck_on_wakeChanged: page.set_setting("check_on_wake", check_on_wake)
                    Binding on check_interval_secs { value: page.settings.check_interval_secs }
                    Binding on check_on_network_change {
                        value: page.settings.check_on_network_change
                    }
                    Binding on check_on_wake { value: page.settings.check_on_wake }
                }
                RecommendedTag { width: parent.width }
            }

            StepPanel {
                objectName: "login_start_panel"
                width: carousel.width
                height: carousel.height
                index: page.login_start_index
                position: page.step_position
                current: page.login_start_step_current
                heading: "开机自启"

                CheckOption {
                    id: login_option
                    objectName: "login_start_option"
                    width: parent.width
                    height: 30
                    text: page.login_start_label
                    checked: AppState.login_start_enabled
                    enabled: page.login_start_checkbox_enabled
                }
                StepText {
                    width: parent.width
                    secondary: true
                    text: "电脑开启后，程序将在后台启动，并立即尝试连接校园网"
                }
                RecommendedTag { width: parent.width }
            }

            StepPanel {
                objectName: "network_prompt_panel"
                width: carousel.width
                height: carousel.height
                index: page.network_prompt_index
                position: page.step_position
                current: page.network_prompt_step_current
                heading: "Windows 网络认证弹窗"

                NcsiOption {
                    id: ncsi_option
                    objectName: "ncsi_option"
                    width: parent.width
                    height: 30
                    enabled: page.network_prompt_step_settled
                    checked: page.system_ncsi_disabled
                }
                StepText {
                    objectName: "ncsi_description"
                    width: parent.width
                    secondary: true
                    text: AppState.system_settings.ncsi_known
                          ? "开启后，Windows 的主动联网探测将被全局禁用，从而抑制浏览器弹窗。修改需要管理员权限，重启后生效。"
                          : "无法读取 Windows 联网探测策略"
                }
                RecommendedTag { width: parent.width }
            }

            Loader {
                objectName: "transition_blocker"
                anchors.fill: parent
                active: page.moving
                sourceComponent: InputBlocker {}
            }
        }

        RowLayout {
            objectName: "footer"
            Layout.fillWidth: true
            spacing: 8

            // Made afresh on leaving the first step, so it starts dimmed while the carousel slides.
            Loader {
                id: back_slot
                active: page.step > 0
                visible: active
                sourceComponent: ActionButton {
                    objectName: "back_button"
                    enabled: false
                    text: "上一步"
                    icon: Icons.chevron_left
                    border_color: Theme.divider
                    shown_fill: hovered ? Theme.alpha(Theme.secondary, 0.18)
                                        : Theme.alpha(Theme.secondary, 0)
                }
            }
            // Tied from here: a loaded component that reached for this page's ids would fail
            // the QML lint.
            Binding {
                target: back_slot.item
                property: "enabled"
                value: page.back_enabled
                when: back_slot.item !== null
            }
            Connections {
                target: back_slot.item
                function onClicked() { page.go_back() }
            }
            Item { Layout.fillWidth: true }
            ActionButton {
                id: primary_button
                objectName: "primary_button"
                readonly property color base: page.program_directory_step_current
                                              ? Qt.darker(Theme.danger, 1.25) : Theme.primary
                Layout.minimumWidth: 90
                primary: true
                enabled: page.primary_enabled
                text: page.primary_text
                icon: page.primary_icon
                border_color: base
                shown_fill: hovered ? Theme.alpha(base, 0.88) : base
                onClicked: page.advance_or_finish()
            }
        }
    }

    property color shown_track: Theme.divider
    property color shown_fill: Theme.accent
    Behavior on shown_track { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_fill { enabled: Motion.enabled; MotionColor {} }
}
