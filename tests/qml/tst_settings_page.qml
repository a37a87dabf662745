import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "SettingsPage"
    width: 520
    height: 400
    when: windowShown

    readonly property var stored: ({ check_interval_secs: 60, close_to_tray: false,
                                     dorm_enhanced_security: false, dorm_device_type: DeviceType.Phone,
                                     dorm_seamless_auth: true, check_on_network_change: true,
                                     check_on_wake: true })

    Component {
        id: page_component
        SettingsPage { width: 472; height: 300; active: true }
    }

    Component {
        id: wizard_component
        SetupWizardPage { height: 300; screen_transition: ({ index: 1, position: 1, settled: true }) }
    }
    Component {
        id: window_component
        WindowContent { width: 520; height: 350 }
    }
    Component { id: latch_component; StateLatch {} }

    readonly property var motion_rows: [
        { tag: "animated", motion: true },
        { tag: "animations off", motion: false },
    ]

    function make(props) {
        return createTemporaryObject(page_component, test.Window.window.contentItem, props || {})
    }
    function find(root, name) { return findChild(root, name) }
    function latch(condition) {
        return createTemporaryObject(latch_component, test, { condition: condition })
    }
    function with_field(name, value) {
        const s = Object.assign({}, stored)
        s[name] = value
        return s
    }
    function notice(page, view) {
        const slot = find(page, view === 0 ? "settings_notice" : "account_notice")
        return slot.item
    }
    function open_editor(page) {
        ViewScroll.bring_into_view(page.form.set_account_button)
        mouseClick(page.form.set_account_button)
        compare(page.editing_account, true)
    }

    function init() {
        Motion.enabled = false
        WindowEventState.content_hidden = false
        WindowEventState.focus_visible = false
        AppState.windows = false
        TestHelper.install(WindowFrame)
        TestHelper.set_settings_status("", StatusKind.Idle)
        TestHelper.set_stored_settings(stored)
        TestHelper.set_system_settings(false, true, LoginStartState.Off)
        TestHelper.reset_counts()
    }

    function test_form_starts_from_the_stored_values() {
        const page = make()
        compare(page.form.settings.check_interval_secs, 60)
        compare(page.form.reconnect_options.interval_box.value, 60)
        compare(page.form.dorm_zone_options.seamless_option.checked, true)
        compare(page.form.dorm_zone_options.device_type_dropdown.current_text, "手机")
        compare(page.settings_changed, false)
        compare(page.save_enabled, false)
        compare(page.save_button.text, "保存设置")
    }

    // Each row edits one control, then puts it back: dirty once, clean again, and a result shown
    // before the first edit is cleared by that edit only.
    function test_dirty_detection_data() {
        return [
            { tag: "close to tray", edit: (p) => p.form.close_to_tray_option.toggle() },
            { tag: "enhanced security", edit: (p) => p.form.enhanced_security_option.toggle() },
            { tag: "seamless", edit: (p) => p.form.dorm_zone_options.seamless_option.toggle() },
            { tag: "network change", edit: (p) => p.form.reconnect_options.network_option.toggle() },
            { tag: "login start", edit: (p) => p.form.login_start_option.toggle() },
        ]
    }
    function test_dirty_detection(data) {
        const page = make()
        TestHelper.set_settings_status("已保存：应用配置", StatusKind.Saved)
        data.edit(page)
        compare(page.settings_changed, true)
        compare(page.save_enabled, true)
        compare(SettingsState.status.kind, StatusKind.Idle, "the first edit clears the result")
        TestHelper.set_settings_status("later", StatusKind.Saved)
        data.edit(page)
        compare(page.settings_changed, false)
        compare(page.save_enabled, false)
        compare(SettingsState.status.text, "later", "a change back leaves the result")
    }

    function test_only_one_field_changes() {
        const page = make()
        page.form.close_to_tray_option.toggle()
        const edited = page.form.settings
        for (const name in stored) {
            compare(edited[name], name === "close_to_tray" ? true : stored[name], name)
        }
    }

    function test_unknown_system_options_never_make_the_page_dirty_data() {
        return [
            { tag: "login start unreadable", login: LoginStartState.Unavailable, known: true,
              edit: (p) => { p.form.login_start = true } },
            { tag: "login start not read", login: LoginStartState.NotRead, known: true,
              edit: (p) => { p.form.login_start = true } },
            { tag: "network prompt unknown", login: LoginStartState.Off, known: false,
              edit: (p) => { p.form.ncsi_disabled = true } },
        ]
    }
    function test_unknown_system_options_never_make_the_page_dirty(data) {
        TestHelper.set_system_settings(false, data.known, data.login)
        const page = make()
        data.edit(page)
        compare(page.settings_changed, false)
        compare(page.save_enabled, false)
    }

    function test_save_request_data() {
        return [
            { tag: "settings only", login: LoginStartState.Off, known: true, edit: (p) => p.form.close_to_tray_option.toggle(),
              changed: false, ncsi_changed: false, close_to_tray: true },
            { tag: "login start on", login: LoginStartState.Off, known: true, edit: (p) => { p.form.login_start = true },
              changed: true, ncsi_changed: false, close_to_tray: false },
            { tag: "login start off", login: LoginStartState.On, known: true, edit: (p) => { p.form.login_start = false },
              changed: true, ncsi_changed: false, close_to_tray: false },
            { tag: "network prompt", login: LoginStartState.Off, known: true, edit: (p) => { p.form.ncsi_disabled = true },
              changed: false, ncsi_changed: true, close_to_tray: false },
            // The prompt's state unknown: sent along with another change, as the toggle says.
            { tag: "network prompt unknown", login: LoginStartState.Off, known: false,
              edit: (p) => { p.form.ncsi_disabled = true; p.form.close_to_tray_option.toggle() },
              changed: false, ncsi_changed: true, close_to_tray: true },
        ]
    }
    function test_save_request(data) {
        TestHelper.set_system_settings(false, data.known, data.login)
        const page = make()
        data.edit(page)
        mouseClick(page.save_button)
        compare(TestHelper.settings_saves.length, 1)
        const r = TestHelper.settings_saves[0]
        compare(r.login_start_changed, data.changed)
        compare(r.login_start, page.form.login_start)
        compare(r.ncsi_changed, data.ncsi_changed)
        compare(r.ncsi_disabled, page.form.ncsi_disabled)
        compare(r.settings.close_to_tray, data.close_to_tray)
        compare(r.settings.check_interval_secs, 60)
        compare(r.settings.dorm_device_type, DeviceType.Phone)
    }

    // The toggle is changed while readable; the refresh then finds the setting unreadable, and
    // a save of another option must not change the login start from a hidden or disabled row.
    function test_unreadable_login_start_is_never_sent_as_changed() {
        const page = make()
        page.form.login_start_option.toggle()
        TestHelper.set_system_settings(false, true, LoginStartState.Unavailable)
        compare(page.form.login_start, true)
        page.form.close_to_tray_option.toggle()
        page.submit()
        compare(TestHelper.settings_saves.length, 1)
        compare(TestHelper.settings_saves[0].login_start_changed, false)
    }

    function test_running_save_locks_the_page_and_stops_the_refresh() {
        const page = make()
        TestHelper.reset_counts()
        compare(page.refresh_timer.interval, 3000)
        verify(page.refresh_timer.running)
        page.form.close_to_tray_option.toggle()
        mouseClick(page.save_button)
        compare(SettingsState.status.kind, StatusKind.Running)
        compare(page.save_button.text, "正在保存")
        compare(page.save_enabled, false)
        compare(page.form.enabled, false)
        compare(page.form.close_to_tray_option.enabled, false)
        compare(page.refresh_timer.running, false)
        mouseClick(page.save_button)
        compare(TestHelper.settings_saves.length, 1, "a second click while saving")
        compare(TestHelper.system_reads, 0)

        TestHelper.set_stored_settings(with_field("close_to_tray", true))
        TestHelper.set_settings_status("已保存：应用配置", StatusKind.Saved)
        compare(TestHelper.system_reads, 1, "one read as soon as the save ends")
        verify(page.refresh_timer.running)
        compare(page.settings_changed, false)
        compare(page.save_button.text, "保存设置")
        compare(notice(page, 0).text, "已保存：应用配置")
        compare(notice(page, 0).level, LogList.Level.Info)
    }

    function test_failed_save_shows_what_is_stored_data() {
        return [
            { tag: "partly saved", kind: StatusKind.SavedInPart, level: LogList.Level.Warn },
            { tag: "failed", kind: StatusKind.Error, level: LogList.Level.Error },
        ]
    }
    function test_failed_save_shows_what_is_stored(data) {
        TestHelper.set_system_settings(true, true, LoginStartState.Off)
        const page = make()
        page.form.close_to_tray_option.toggle()
        page.form.login_start = true
        page.form.ncsi_disabled = false
        page.submit()
        TestHelper.set_settings_status("保存失败：应用配置：磁盘已满", data.kind)
        compare(page.form.settings.close_to_tray, false)
        compare(page.form.close_to_tray_option.checked, false)
        compare(page.form.login_start, false)
        compare(page.form.ncsi_disabled, true)
        compare(page.settings_changed, false)
        compare(notice(page, 0).level, data.level)
        compare(notice(page, 0).text, "保存失败：应用配置：磁盘已满")
    }

    function test_stored_changes_replace_unsaved_edits() {
        const page = make()
        page.form.login_start_option.toggle()
        compare(page.form.login_start, true)
        TestHelper.set_system_settings(false, true, LoginStartState.On)
        compare(page.form.login_start, true)
        TestHelper.set_system_settings(false, true, LoginStartState.Off)
        compare(page.form.login_start, false, "the refresh wins over an unsaved toggle")
        page.form.enhanced_security_option.toggle()
        TestHelper.set_stored_settings(with_field("check_interval_secs", 120))
        compare(page.form.settings.check_interval_secs, 120)
        compare(page.form.settings.dorm_enhanced_security, false)
        compare(page.form.reconnect_options.interval_box.value, 120)
    }

    function test_refresh_follows_the_page_state() {
        const page = make({ active: false })
        compare(page.refresh_timer.running, false)
        compare(TestHelper.system_reads, 0)
        page.active = true
        compare(TestHelper.system_reads, 1)
        verify(page.refresh_timer.running)
        page.active = false
        compare(page.refresh_timer.running, false)
        page.active = true
        compare(TestHelper.system_reads, 2)
        open_editor(page)
        compare(page.refresh_timer.running, false)
        mouseClick(page.cancel_button)
        compare(TestHelper.system_reads, 3)
        verify(page.refresh_timer.running)
        // Off Windows with nothing known the timer waits; the one read still goes out.
        TestHelper.set_system_settings(false, false, LoginStartState.NotRead)
        compare(page.refresh_timer.running, false)
        AppState.windows = true
        verify(page.refresh_timer.running)
    }

    function test_notice_level_data() {
        return [
            { tag: "idle", kind: StatusKind.Idle, level: LogList.Level.Info },
            { tag: "running", kind: StatusKind.Running, level: LogList.Level.Info },
            { tag: "saved", kind: StatusKind.Saved, level: LogList.Level.Info },
            { tag: "partly", kind: StatusKind.SavedInPart, level: LogList.Level.Warn },
            { tag: "failed", kind: StatusKind.Error, level: LogList.Level.Error },
            { tag: "other", kind: 7, level: LogList.Level.Info },
        ]
    }
    function test_notice_level(data) {
        const page = make()
        TestHelper.set_settings_status("文本", data.kind)
        compare(notice(page, 0).level, data.level)
        compare(notice(page, 1), null)
        TestHelper.set_settings_status("", data.kind)
        compare(notice(page, 0), null)
    }

    function test_notice_sits_below_the_form_and_scrolls_into_view() {
        const page = make({ height: 200 })
        const view = page.settings_view.flickable
        compare(view.contentY, 0)
        TestHelper.set_settings_status("已保存：应用配置\n保存失败：Windows 认证弹窗：拒绝访问",
                                       StatusKind.SavedInPart)
        const n = notice(page, 0)
        const form = page.form
        compare(n.mapToItem(form.parent, 0, 0).y, form.y + form.height + 15)
        compare(n.width, page.width - 15)
        verify(n.height >= 2 * 17.5, "two lines")
        compare(view.contentY, view.contentHeight - view.height)
        // A new text in the same notice does not scroll again.
        view.contentY = 0
        TestHelper.set_settings_status("设置已保存", StatusKind.SavedInPart)
        compare(view.contentY, 0)
    }

    // A notice that goes leaves no empty cell at the end of its view to scroll into.
    function test_view_ends_at_the_form_once_the_notice_goes_data() {
        return [
            { tag: "settings view, the result cleared", view: 0, text: "设置已保存",
              kind: StatusKind.Saved },
            { tag: "account editor, saved again", view: 1, text: "无法写入系统凭据库",
              kind: StatusKind.Error },
        ]
    }
    function test_view_ends_at_the_form_once_the_notice_goes(data) {
        const page = make({ height: 200 })
        if (data.view === 1) open_editor(page)
        const view = data.view === 0 ? page.settings_view.flickable : page.account_view.flickable
        const form = data.view === 0 ? page.form : page.account_form
        const bottom = () => form.mapToItem(view.contentItem, 0, form.height).y
        waitForRendering(page)
        const first = view.contentHeight
        compare(first, bottom())
        TestHelper.set_settings_status(data.text, data.kind)
        verify(notice(page, data.view) !== null)
        tryVerify(() => view.contentHeight > first)
        if (data.view === 1) {
            page.account_form.account = "2023001"
            page.account_form.password = "pw"
            page.submit()
        } else {
            TestHelper.set_settings_status("", StatusKind.Idle)
        }
        compare(notice(page, data.view), null)
        tryVerify(() => view.contentHeight === first, 1000,
                  "ends at " + first + ", not " + view.contentHeight)
        compare(view.contentHeight, bottom())
    }

    function test_layout() {
        const page = make()
        const save = page.save_button
        const footer_top = page.height - save.height
        compare(save.mapToItem(page, 0, 0).y, footer_top)
        compare(save.mapToItem(page, 0, 0).x + save.width, page.width)
        compare(save.height, save.implicitHeight)
        const stack = find(page, "view_stack")
        compare(stack.height, footer_top - 5)
        compare(page.form.width, page.width - 15)
        const button = page.form.set_account_button
        compare(button.mapToItem(page.form, 0, 0).x, 0)
        compare(button.width, button.implicitWidth)
        verify(page.settings_view.scroll_bar.visible, "the form is taller than the view")
        compare(page.settings_view.scroll_bar.x, page.width - 15)
    }

    function test_window_section_rows() {
        TestHelper.set_system_settings(false, true, LoginStartState.NotRead)
        const page = make()
        const close = page.form.close_to_tray_option
        const without = page.form.implicitHeight
        compare(page.form.login_start_option.visible, false)
        TestHelper.set_system_settings(false, true, LoginStartState.Off)
        tryCompare(page.form, "implicitHeight", without + 34)
        const login = page.form.login_start_option
        compare(login.mapToItem(page.form, 0, 0).y, close.mapToItem(page.form, 0, 0).y + 34)
        compare(page.form.ncsi_option.visible, false)
        AppState.windows = true
        tryCompare(page.form, "implicitHeight", without + 68)
        compare(page.form.ncsi_option.mapToItem(page.form, 0, 0).y,
                login.mapToItem(page.form, 0, 0).y + 34)
    }

    function test_login_start_row_data() {
        return [
            { tag: "NotRead", state: LoginStartState.NotRead, exists: false },
            { tag: "Unavailable", state: LoginStartState.Unavailable, exists: true, text: "无法读取登录启动设置", enabled: false, checked: false },
            { tag: "Off", state: LoginStartState.Off, exists: true, text: "登录时自动启动", enabled: true, checked: false },
            { tag: "On", state: LoginStartState.On, exists: true, text: "登录时自动启动", enabled: true, checked: true },
            { tag: "AlsoOn", state: LoginStartState.AlsoOn, exists: true, text: "登录时自动启动（请在系统设置的“登录项”中允许）",
              enabled: true, checked: true },
        ]
    }
    function test_login_start_row(data) {
        TestHelper.set_system_settings(false, true, data.state)
        const page = make()
        const row = page.form.login_start_option
        compare(row.visible, data.exists)
        if (!data.exists) return
        compare(row.text, data.text)
        compare(row.enabled, data.enabled)
        compare(row.checked, data.checked)
        compare(row.opacity, data.enabled ? 1 : 0.5)
        ViewScroll.bring_into_view(row)
        mouseClick(row)
        compare(row.checked, data.enabled ? !data.checked : data.checked, "a click")
    }

    function test_login_start_row_changes_in_place() {
        const page = make()
        const row = page.form.login_start_option
        TestHelper.set_system_settings(false, true, LoginStartState.AlsoOn)
        compare(page.form.login_start_option, row)
        compare(row.text, "登录时自动启动（请在系统设置的“登录项”中允许）")
        compare(row.checked, true)
    }

    function test_account_editor_flow() {
        const page = make()
        TestHelper.set_settings_status("已保存：应用配置", StatusKind.Saved)
        open_editor(page)
        compare(SettingsState.status.kind, StatusKind.Idle, "opening clears the result")
        compare(page.account_form.account, "")
        compare(page.account_form.password, "")
        compare(page.save_button.text, "保存账号")
        verify(page.cancel_button.visible)
        compare(page.form.enabled, false)
        compare(page.save_enabled, false)
        page.account_form.account = "2023001"
        compare(page.save_enabled, false, "account alone")
        page.account_form.password = " pw "
        compare(page.save_enabled, true)
        page.account_form.password_field.focus_input()
        keyClick(Qt.Key_Return)
        compare(TestHelper.account_saves.length, 1)
        compare(TestHelper.account_saves[0], ["2023001", " pw "])
        compare(page.account_form.enabled, false)
        compare(page.cancel_button.enabled, false)

        TestHelper.set_settings_status("无法写入系统凭据库", StatusKind.Error)
        compare(page.editing_account, true)
        compare(page.account_form.password, " pw ", "a failure keeps what was typed")
        compare(notice(page, 1).text, "无法写入系统凭据库")
        compare(notice(page, 1).level, LogList.Level.Error)
        compare(page.form.close_to_tray_option.checked, false)

        page.submit()
        compare(TestHelper.account_saves.length, 2)
        TestHelper.set_settings_status("账号已更新", StatusKind.Saved)
        compare(page.editing_account, false)
        compare(page.account_form.account, "")
        compare(page.account_form.password, "")
        compare(notice(page, 0).text, "账号已更新")
        compare(notice(page, 1), null)
        compare(page.cancel_button.visible, false)
    }

    function test_cancel_clears_the_error_and_the_inputs() {
        const page = make()
        open_editor(page)
        page.account_form.account = "2023001"
        page.account_form.password = "pw"
        page.submit()
        TestHelper.set_settings_status("无法写入系统凭据库", StatusKind.Error)
        mouseClick(page.cancel_button)
        compare(page.editing_account, false)
        compare(SettingsState.status.kind, StatusKind.Idle)
        compare(SettingsState.status.text, "")
        compare(page.account_form.password, "")
    }

    function test_leaving_the_page_closes_the_editor_at_once_data() { return motion_rows }
    function test_leaving_the_page_closes_the_editor_at_once(data) {
        Motion.enabled = data.motion
        const page = make()
        open_editor(page)
        tryCompare(page, "transition_running", false, 2000)
        page.account_form.account = "2023001"
        page.account_form.password = "secret"
        page.active = false
        compare(page.editing_account, false)
        compare(page.editor_progress, 0)
        compare(page.transition_blocker.visible, false)
        compare(page.account_form.password, "")
        compare(page.account_form.password_field.input.text, "")
    }

    function test_editor_switch_blocks_input_and_moves_focus_data() { return motion_rows }
    function test_editor_switch_blocks_input_and_moves_focus(data) {
        Motion.enabled = data.motion
        const page = make()
        const crossing = latch(Qt.binding(() =>
            page.editor_progress > 0 && page.editor_progress < 1 && page.transition_blocker.visible
            && page.settings_view.visible && page.account_view.visible))
        open_editor(page)
        compare(page.transition_running, data.motion)
        compare(page.transition_blocker.visible, data.motion)
        compare(page.interactive, !data.motion)
        compare(notice(page, 0), null)
        if (data.motion) tryVerify(() => crossing.held, 2000, "both views cross-fade, blocked")
        tryCompare(page, "transition_running", false, 2000)
        compare(page.transition_blocker.visible, false)
        tryCompare(page.settings_view, "visible", false)
        compare(page.account_view.x, 0)
        compare(page.account_view.opacity, 1)
        // Focus moves one event-loop turn after the transition ends.
        tryVerify(() => page.account_form.account_field.input.activeFocus, 2000,
                  "focus in the account input")
        mouseClick(page.cancel_button)
        compare(page.transition_blocker.visible, data.motion)
        tryCompare(page, "transition_running", false, 2000)
        tryVerify(() => page.form.set_account_button.activeFocus, 2000,
                  "focus back on the set-account button")
        tryCompare(page.account_view, "visible", false)
        compare(page.settings_view.x, 0)
        compare(page.settings_view.opacity, 1)
        compare(crossing.held, data.motion, "a cross-fade only while animations are allowed")
    }

    function test_blocker_takes_the_wheel_and_the_pointer() {
        Motion.enabled = true
        const page = make({ height: 200 })
        open_editor(page)
        const view = page.settings_view.flickable
        mouseWheel(page, 100, 100, 0, -240)
        compare(view.contentY, 0)
        const close = page.form.close_to_tray_option
        verify(!close.hovered)
    }

    function test_hidden_content_switches_at_once() {
        Motion.enabled = true
        WindowEventState.content_hidden = true
        const page = make()
        open_editor(page)
        compare(page.editor_progress, 1)
        compare(page.transition_blocker.visible, false)
    }

    function descendant(root, wanted) {
        for (let i = 0; i < root.children.length; ++i) {
            const c = root.children[i]
            if (wanted(c)) return c
            const found = descendant(c, wanted)
            if (found) return found
        }
        return null
    }
    function inside(item, ancestor) {
        for (let p = item; p; p = p.parent) if (p === ancestor) return true
        return false
    }

    // In the smallest window most options lie below the view; each one Tab reaches is scrolled
    // into sight.
    function test_tab_brings_each_option_into_view() {
        AppState.windows = true
        TestHelper.set_system_settings(false, true, LoginStartState.Off)
        WindowEventState.content_hidden = true
        AppState.screen = AppState.Screen.Main
        const content = createTemporaryObject(window_component, test.Window.window.contentItem, {})
        const shell = find(content, "main_screen").item
        shell.current_page = 1
        const page = descendant(shell, (item) => item.settings_view !== undefined)
        tryCompare(page, "active", true)
        waitForRendering(content)
        const view = page.settings_view.flickable
        verify(view.contentHeight > view.height)
        compare(view.contentY, 0)
        page.form.reconnect_options.interval_box.field.focus_input()
        const seen = []
        for (let i = 0; i < 30; ++i) {
            keyClick(Qt.Key_Tab)
            const item = test.Window.window.activeFocusItem
            if (!inside(item, view.contentItem) || seen.indexOf(item) >= 0) break
            seen.push(item)
            const r = item.mapToItem(view, 0, 0, item.width, item.height)
            const name = item.Accessible.name || item.objectName
            verify(r.y >= -0.5 && r.y + r.height <= view.height + 0.5,
                   name + " at y " + r.y + ".." + (r.y + r.height) + " of " + view.height)
            verify(r.x >= -0.5 && r.x + r.width <= view.width + 0.5,
                   name + " at x " + r.x + ".." + (r.x + r.width) + " of " + view.width)
        }
        verify(seen.length >= 6, seen.length + " stops")
        verify(view.contentY > 0)
        AppState.screen = AppState.Screen.BeforeStart
    }

    // In the smallest window the set-account button and the notice under the form are far
    // apart; the focus that comes back to the button once the editor has closed must not
    // scroll the saved account's notice away.
    function test_saved_account_notice_is_in_view_after_the_switch() {
        Motion.enabled = true
        AppState.windows = true
        TestHelper.set_system_settings(false, true, LoginStartState.Off)
        AppState.screen = AppState.Screen.Main
        const content = createTemporaryObject(window_component, test.Window.window.contentItem, {})
        const shell = find(content, "main_screen").item
        shell.current_page = 1
        const page = descendant(shell, (item) => item.settings_view !== undefined)
        tryCompare(page, "active", true, 2000)
        open_editor(page)
        tryVerify(() => page.account_form.account_field.input.activeFocus, 2000)
        page.account_form.account = "2023001"
        page.account_form.password = "pw"
        page.submit()
        TestHelper.set_settings_status("账号已更新", StatusKind.Saved)
        verify(page.transition_running)
        tryVerify(() => page.form.set_account_button.activeFocus, 2000,
                  "focus back on the set-account button")
        waitForRendering(content)
        const view = page.settings_view.flickable
        const n = notice(page, 0)
        compare(n.text, "账号已更新")
        const r = n.mapToItem(view, 0, 0, n.width, n.height)
        verify(r.y >= 0 && r.y + r.height <= view.height,
               "notice at y " + r.y + ".." + (r.y + r.height) + " of " + view.height)
        compare(page.settings_view.opacity, 1)
        AppState.screen = AppState.Screen.BeforeStart
    }

    // The account step of the wizard and the account editor, in the smallest window, a wide one
    // and a field too narrow for the whole placeholder.
    function test_account_placeholder_keeps_to_one_line_data() {
        return [
            { tag: "wizard, smallest window", place: "wizard", width: 472, cut: true },
            { tag: "wizard, wide window", place: "wizard", width: 672 },
            { tag: "editor, smallest window", place: "editor", width: 472, cut: true },
            { tag: "editor, wide window", place: "editor", width: 672 },
            { tag: "editor, narrow field", place: "editor", width: 300, cut: true },
        ]
    }
    function test_account_placeholder_keeps_to_one_line(data) {
        let form = null
        if (data.place === "wizard") {
            SetupState.directory_not_empty = false
            SetupState.skip_account_step = false
            const wizard = createTemporaryObject(wizard_component, test.Window.window.contentItem,
                                                 { width: data.width })
            wizard.advance_or_finish()
            compare(wizard.step, 1)
            form = wizard.account_form
        } else {
            const page = make({ width: data.width })
            open_editor(page)
            form = page.account_form
        }
        waitForRendering(form)
        const field = form.account_field
        const placeholder = find(field, "placeholder")
        compare(placeholder.text, "学号 / 校园卡号 / 教工号")
        compare(placeholder.lineCount, 1)
        verify(placeholder.paintedHeight <= field.height - 2, placeholder.paintedHeight)
        verify(placeholder.paintedWidth <= field.area_width, placeholder.paintedWidth)
        compare(placeholder.truncated, data.cut === true)
        compare(find(field, "frame").Accessible.description, "学号 / 校园卡号 / 教工号")
    }

    function test_set_account_button_keys() {
        const page = make()
        const button = page.form.set_account_button
        button.forceActiveFocus()
        TestHelper.send_key(button, Qt.Key_Space, true)
        compare(page.editing_account, false, "a repeat does nothing")
        keyClick(Qt.Key_Space)
        compare(page.editing_account, true)
    }
}
