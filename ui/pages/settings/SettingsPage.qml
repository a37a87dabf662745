import QtQuick
import Tarvo
import QtQuick.Layouts
import Tarvo.Globals

// The settings page: the option form, edited as a copy of the stored settings and saved as a
// whole, and the account editor, which slides in over it. The logic answers only through the
// globals, which the page follows.
Item {
    id: page

    // True only while the main screen is settled on this page.
    property bool active: false
    property bool editing_account: false
    property real editor_progress: 0
    readonly property bool transition_running:
        Math.abs(editor_progress - (editing_account ? 1 : 0)) > 0.001
    readonly property int status_kind: SettingsState.status.kind
    readonly property bool interactive: active && status_kind !== StatusKind.Running
                                         && !transition_running
    readonly property bool refresh_active: active && !editing_account
                                           && status_kind !== StatusKind.Running
    readonly property bool refresh_timer_running:
        refresh_active && (AppState.windows || AppState.login_start_read)
    readonly property bool system_login_start: AppState.login_start_enabled
    readonly property bool system_ncsi_disabled: AppState.system_settings.ncsi_probe_disabled
    readonly property bool settings_changed:
        differs(form.settings, AppState.settings)
        || (AppState.login_start_available && form.login_start !== AppState.login_start_enabled)
        || (AppState.system_settings.ncsi_known
            && form.ncsi_disabled !== AppState.system_settings.ncsi_probe_disabled)
    // Only the password's length: its text is read once, when it is sent.
    readonly property bool save_enabled: interactive
        && (editing_account ? account_form.account !== ""
                              && account_form.password_field.input.length > 0
                            : settings_changed)
    readonly property string save_button_text: status_kind === StatusKind.Running ? "正在保存"
                                             : editing_account ? "保存账号" : "保存设置"

    readonly property alias form: form
    readonly property alias account_form: account_form
    readonly property alias settings_view: settings_view
    readonly property alias account_view: account_view
    readonly property alias save_button: save_button
    readonly property alias cancel_button: cancel_button
    readonly property alias refresh_timer: refresh_timer
    readonly property alias transition_blocker: transition_blocker

    readonly property var setting_fields: ["check_interval_secs", "close_to_tray",
        "dorm_enhanced_security", "dorm_device_type", "dorm_seamless_auth",
        "check_on_network_change", "check_on_wake"]

    function copy_settings(record) {
        const copy = {}
        for (const name of setting_fields) copy[name] = record[name]
        return copy
    }
    function differs(a, b) {
        for (const name of setting_fields) {
            if (a[name] !== b[name]) return true
        }
        return false
    }
    function reload_form() {
        form.settings = copy_settings(AppState.settings)
        form.login_start = AppState.login_start_enabled
        form.ncsi_disabled = AppState.system_settings.ncsi_probe_disabled
    }
    function open_account_editor() {
        SettingsState.clear_status()
        editing_account = true
    }
    function cancel_account_editor() {
        SettingsState.clear_status()
        editing_account = false
    }
    function submit() {
        if (!save_enabled) return
        if (editing_account) {
            SettingsState.save_account(account_form.account, account_form.password)
            return
        }
        // A login start that cannot be read is never changed, whatever the toggle holds.
        SettingsState.save_settings({
            settings: form.settings,
            login_start_changed: AppState.login_start_available
                                 && form.login_start !== AppState.login_start_enabled,
            login_start: form.login_start,
            ncsi_disabled: form.ncsi_disabled,
            ncsi_changed: form.ncsi_disabled !== AppState.system_settings.ncsi_probe_disabled
        })
    }
    function update_focus() {
        if (!interactive) return
        if (editing_account) {
            account_form.focus_account_input()
            return
        }
        form.set_account_button.forceActiveFocus(Qt.OtherFocusReason)
        // The button scrolls itself into view as it takes the focus; the result of the save
        // that closed the editor must stay in sight all the same.
        if (settings_notice.item) ViewScroll.bring_into_view(settings_notice.item)
    }

    // Slides between the views; at once while the page is not shown, so that nothing of a
    // switch made meanwhile is left to play out later.
    function move_progress() {
        progress_animation.stop()
        const target = editing_account ? 1 : 0
        if (Motion.enabled && active && !WindowEventState.content_hidden) {
            progress_animation.to = target
            progress_animation.start()
        } else {
            editor_progress = target
        }
    }

    MotionNumber {
        id: progress_animation
        target: page
        property: "editor_progress"
    }

    onActiveChanged: if (!active && editing_account) cancel_account_editor()
    onEditing_accountChanged: {
        move_progress()
        if (!editing_account) {
            account_form.account = ""
            account_form.password = ""
        }
        Qt.callLater(update_focus) // qmllint disable type
    }
    onRefresh_activeChanged: if (refresh_active) AppState.load_system_settings()
    // After the bindings that follow the switch, such as the inputs' enabled state.
    // The linter takes Qt.callLater for a property, hence the directives.
    onTransition_runningChanged: Qt.callLater(update_focus) // qmllint disable type
    onStatus_kindChanged: {
        if (!editing_account && (status_kind === StatusKind.SavedInPart
                                 || status_kind === StatusKind.Error))
            reload_form()
        if (editing_account && status_kind === StatusKind.Saved) editing_account = false
    }
    onSystem_login_startChanged: form.login_start = AppState.login_start_enabled
    onSystem_ncsi_disabledChanged: form.ncsi_disabled = AppState.system_settings.ncsi_probe_disabled

    Connections {
        target: AppState
        function onSettingsChanged() {
            if (page.differs(form.settings, AppState.settings))
                form.settings = page.copy_settings(AppState.settings)
        }
    }
    Connections {
        target: form
        function onSettingsChanged() {
            if (page.differs(form.settings, AppState.settings)) SettingsState.clear_status()
        }
        function onLogin_startChanged() {
            if (form.login_start !== AppState.login_start_enabled) SettingsState.clear_status()
        }
        function onNcsi_disabledChanged() {
            if (form.ncsi_disabled !== AppState.system_settings.ncsi_probe_disabled)
                SettingsState.clear_status()
        }
    }

    Timer {
        id: refresh_timer
        interval: 3000
        repeat: true
        running: page.refresh_timer_running
        onTriggered: AppState.load_system_settings()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 5

        Item {
            id: view_stack
            objectName: "view_stack"
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrolledView {
                id: settings_view
                objectName: "settings_view"
                x: -10 * page.editor_progress
                width: parent.width
                height: parent.height
                opacity: Math.max(0, 1 - Math.abs(page.editor_progress))

                SettingsForm {
                    id: form
                    objectName: "settings_form"
                    width: settings_view.column.width
                    enabled: page.interactive && !page.editing_account
                    settings: page.copy_settings(AppState.settings)
                    login_start: AppState.login_start_enabled
                    ncsi_disabled: AppState.system_settings.ncsi_probe_disabled
                    onSet_account_clicked: page.open_account_editor()
                }
                ResultNotice {
                    id: settings_notice
                    objectName: "settings_notice"
                    shown: !page.editing_account
                }
            }

            ScrolledView {
                id: account_view
                objectName: "account_view"
                x: 10 * (1 - page.editor_progress)
                width: parent.width
                height: parent.height
                opacity: Math.max(0, 1 - Math.abs(1 - page.editor_progress))

                Text {
                    objectName: "account_editor_title"
                    width: account_view.column.width
                    text: "设置校园网账号"
                    font.pixelSize: 20
                    font.weight: 600
                    color: page.shown_foreground
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                AccountForm {
                    id: account_form
                    objectName: "account_form"
                    width: account_view.column.width
                    enabled: page.interactive && page.editing_account
                    onAccepted: page.submit()
                }
                ResultNotice {
                    objectName: "account_notice"
                    shown: page.editing_account
                }
            }

            InputBlocker {
                id: transition_blocker
                objectName: "transition_blocker"
                visible: page.transition_running
            }
        }

        RowLayout {
            spacing: 5
            readonly property real button_height: Math.max(save_button.implicitHeight,
                                                           cancel_button.visible
                                                           ? cancel_button.implicitHeight : 0)
            Layout.fillWidth: true
            Layout.fillHeight: false
            Layout.minimumHeight: button_height
            Layout.maximumHeight: button_height

            ActionButton {
                id: cancel_button
                objectName: "cancel_button"
                visible: page.editing_account
                text: "取消"
                icon: Icons.chevron_left
                enabled: page.interactive
                Layout.preferredWidth: implicitWidth
                Layout.fillHeight: true
                onClicked: page.cancel_account_editor()
            }
            Item { Layout.fillWidth: true }
            ActionButton {
                id: save_button
                objectName: "save_button"
                primary: true
                text: page.save_button_text
                icon: Icons.save
                enabled: page.save_enabled
                Layout.preferredWidth: implicitWidth
                Layout.fillHeight: true
                onClicked: page.submit()
            }
        }
    }

    property color shown_foreground: Theme.foreground
    Behavior on shown_foreground { enabled: Motion.enabled; MotionColor {} }

    // The result line at the end of a view.
    component ResultNotice: NoticeSlot {
        property bool shown: false
        width: parent ? parent.width : 0
        active: shown && SettingsState.status.text !== ""
        sourceComponent: Component {
            StatusNotice {
                text: SettingsState.status.text
                level: SettingsState.status.kind === StatusKind.Error ? LogList.Level.Error
                     : SettingsState.status.kind === StatusKind.SavedInPart ? LogList.Level.Warn
                     : LogList.Level.Info
            }
        }
    }
}
