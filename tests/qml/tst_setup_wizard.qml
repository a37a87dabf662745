import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "SetupWizard"
    width: 720
    height: 480
    when: windowShown

    readonly property var settled: ({ index: 1, position: 1, settled: true })

    Component {
        id: page_component
        SetupWizardPage { width: 672; height: 420 }
    }
    Component {
        id: spy_component
        SignalSpy {}
    }
    Component { id: latch_component; StateLatch {} }

    function make(props) {
        return createTemporaryObject(page_component, test.Window.window.contentItem,
                                     Object.assign({ screen_transition: test.settled }, props || {}))
    }
    function find(root, name) { return findChild(root, name) }
    function latch(condition) {
        return createTemporaryObject(latch_component, test, { condition: condition })
    }
    // The login-start state by the numbers the logic publishes: 0 not read, 1 unavailable,
    // 2 off, 3 on, 4 on while the system still asks for a permission.
    function system(login_start_state, ncsi_known, ncsi_disabled) {
        const s = AppState.system_settings
        s.loaded = true
        s.login_start_state = login_start_state
        s.ncsi_known = ncsi_known
        s.ncsi_probe_disabled = ncsi_disabled
        AppState.system_settings = s
    }
    function set_status(text, kind) {
        const s = SetupState.status
        s.text = text
        s.kind = kind
        SetupState.status = s
    }
    function center(item) { return item.mapToItem(test.Window.window.contentItem, item.width / 2, item.height / 2) }
    function click(item) {
        const p = center(item)
        mouseClick(test.Window.window.contentItem, p.x, p.y)
    }
    function focus_item() { return test.Window.window.activeFocusItem }
    // Lets the deferred focus moves of a settled step run.
    function settle() { wait(0); wait(0) }
    function walk_to(page, step) {
        while (page.step < step) {
            page.advance_or_finish()
            settle()
        }
    }

    function init() {
        Motion.enabled = false
        WindowEventState.content_hidden = false
        WindowEventState.focus_visible = false
        AppState.screen = AppState.Screen.Setup
        AppState.windows = true
        AppState.reconnect_interval_min = 10
        AppState.reconnect_interval_max = 3600
        const s = AppState.settings
        s.check_interval_secs = 60
        s.close_to_tray = false
        s.dorm_enhanced_security = true
        s.dorm_device_type = DeviceType.NonPhone
        s.dorm_seamless_auth = false
        s.check_on_network_change = true
        s.check_on_wake = true
        AppState.settings = s
        const sys = AppState.system_settings
        sys.loaded = false
        sys.login_start_state = 0
        sys.ncsi_known = false
        sys.ncsi_probe_disabled = false
        AppState.system_settings = sys
        SetupState.directory_not_empty = false
        SetupState.skip_account_step = false
        SetupState.resetup = false
        SetupState.data_directory = "/home/user/tarvo"
        set_status("", StatusKind.Idle)
        TestHelper.install(WindowFrame)
        TestHelper.reset_counts()
    }

    function test_step_table_data() {
        return [
            { tag: "fewest steps", dir: false, skip: true, login: 0, windows: true,
              count: 4, steps: ["data_directory", "close_behaviour", "auto_reconnect", "network_prompt"],
              texts: ["确认目录", "下一步", "下一步", "保存设置"] },
            { tag: "every step", dir: true, skip: false, login: 2, windows: true, count: 7,
              steps: ["program_directory", "data_directory", "account", "close_behaviour",
                      "auto_reconnect", "login_start", "network_prompt"],
              texts: ["仍然继续", "确认目录", "下一步", "下一步", "下一步", "下一步", "保存设置"] },
            { tag: "unreadable login start", dir: false, skip: false, login: 1, windows: true,
              count: 6, steps: ["data_directory", "account", "close_behaviour", "auto_reconnect",
                                "login_start", "network_prompt"],
              texts: ["确认目录", "下一步", "下一步", "下一步", "下一步", "保存设置"] },
            { tag: "linux ends on auto reconnect", dir: false, skip: true, login: 0, windows: false,
              count: 3, steps: ["data_directory", "close_behaviour", "auto_reconnect"],
              texts: ["确认目录", "下一步", "保存设置"] },
            { tag: "linux ends on login start", dir: true, skip: false, login: 4, windows: false,
              count: 6, steps: ["program_directory", "data_directory", "account", "close_behaviour",
                                "auto_reconnect", "login_start"],
              texts: ["仍然继续", "确认目录", "下一步", "下一步", "下一步", "保存设置"] },
        ]
    }
    function test_step_table(data) {
        SetupState.directory_not_empty = data.dir
        SetupState.skip_account_step = data.skip
        AppState.windows = data.windows
        system(data.login, true, false)
        const page = make({})
        compare(page.step_count, data.count)
        const panels = ["program_directory", "data_directory", "account", "close_behaviour",
                        "auto_reconnect", "login_start", "network_prompt"]
        for (const name of panels) {
            const expected = data.steps.indexOf(name)
            compare(find(page, name + "_panel").index, expected, name)
        }
        page.account_form.account = "2023001"
        page.account_form.password = "pw"
        for (let i = 0; i < data.count; ++i) {
            page.step = i
            compare(page.primary_text, data.texts[i], "step " + i)
            compare(page.primary_icon, i === data.count - 1 ? Icons.save : Icons.chevron_right)
            const red = data.steps[i] === "program_directory"
            compare(String(page.primary_button.border_color), red ? "#cc1433" : "#2c6ed1",
                    "step " + i)
            // Only the current panel is drawn, and it fills the carousel.
            for (const name of panels) {
                const panel = find(page, name + "_panel")
                compare(panel.visible, name === data.steps[i], name + " on step " + i)
            }
            const shown = find(page, data.steps[i] + "_panel")
            compare(shown.x, 0)
            compare(shown.width, page.carousel.width)
        }
    }

    function test_status_is_written_from_the_page() {
        system(2, true, false)
        const page = make({})
        page.step = 1
        set_status("保存失败：x", StatusKind.Error)
        page.go_back()
        compare(SetupState.status.kind, StatusKind.Idle)
        compare(SetupState.status.text, "")
        compare(page.step, 0)
    }

    function test_nothing_reacts_before_the_first_read() {
        const page = make({})
        verify(!page.ready)
        compare(page.primary_button.opacity, 0.5)
        click(page.primary_button)
        page.primary_button.Accessible.pressAction()
        compare(page.step, 0)
        verify(!page.primary_button.activeFocus)
        // A failed read completes it as well: the wizard takes input then.
        system(0, false, false)
        settle()
        verify(page.ready)
        compare(focus_item(), page.primary_button)
        keyClick(Qt.Key_Space)
        compare(page.step, 1)
        verify(find(page, "account_panel").visible)
    }

    function test_focus_on_each_settled_step_data() {
        return [
            { tag: "readable states", login: 2, ncsi_known: true,
              targets: ["primary", "primary", "account", "close", "interval", "login", "ncsi"] },
            { tag: "unreadable states", login: 1, ncsi_known: false,
              targets: ["primary", "primary", "account", "close", "interval", "primary", "primary"] },
        ]
    }
    function test_focus_on_each_settled_step(data) {
        SetupState.directory_not_empty = true
        system(data.login, data.ncsi_known, false)
        const page = make({})
        page.account_form.account = "1"
        page.account_form.password = "p"
        const items = {
            primary: page.primary_button,
            account: page.account_form.account_field.input,
            close: page.close_option,
            interval: page.reconnect_options.interval_box.field.input,
            login: page.login_option,
            ncsi: page.ncsi_option.option
        }
        settle()
        for (let i = 0; i < data.targets.length; ++i) {
            walk_to(page, i)
            compare(focus_item(), items[data.targets[i]], "step " + i)
        }
    }

    function test_account_step_gate_data() {
        return [
            { tag: "no account", account: "", password: "x", enabled: false },
            { tag: "no password", account: "1", password: "", enabled: false },
            { tag: "white space counts", account: " ", password: " ", enabled: true },
            { tag: "both", account: "1", password: "b", enabled: true },
        ]
    }
    function test_account_step_gate(data) {
        system(2, true, false)
        const page = make({})
        walk_to(page, 1)
        page.account_form.account = data.account
        page.account_form.password = data.password
        compare(page.primary_enabled, data.enabled)
        page.account_form.password_field.focus_input()
        keyClick(Qt.Key_Return)
        compare(page.step, data.enabled ? 2 : 1)
    }

    function test_full_run_hands_over_every_choice() {
        SetupState.directory_not_empty = true
        system(2, true, false)
        const page = make({})
        settle()
        WindowEventState.focus_visible = true
        keyClick(Qt.Key_Return)          // 仍然继续
        settle()
        keyClick(Qt.Key_Return)          // 确认目录
        settle()
        keyClick("2")
        keyClick("0")
        keyClick(Qt.Key_Tab)
        keyClick(" ")
        keyClick("p")
        keyClick(Qt.Key_Return)          // Return in the password field moves on
        settle()
        compare(page.step, 3)
        keyClick(Qt.Key_Space)           // close to tray
        verify(page.close_to_tray)
        click(page.primary_button)
        settle()
        compare(focus_item(), page.reconnect_options.interval_box.field.input)
        page.reconnect_options.interval_box.field.input.selectAll()
        keyClick("9")
        keyClick("0")
        click(page.primary_button)
        settle()
        click(page.login_option)         // state 2: off, now ticked
        verify(page.login_start)
        click(page.primary_button)
        settle()
        compare(page.primary_text, "保存设置")
        click(page.ncsi_option.option)
        verify(page.ncsi_option.checked)
        compare(TestHelper.finish_requests.length, 0)
        click(page.primary_button)
        compare(TestHelper.finish_requests.length, 1)
        const r = TestHelper.finish_requests[0]
        compare(r.account, "20")
        compare(r.password, " p")
        compare(r.login_start_changed, true)
        compare(r.login_start, true)
        compare(r.ncsi_disabled, true)
        compare(r.ncsi_changed, true)
        compare(r.check_interval_secs, 90)
        compare(r.close_to_tray, true)
        compare(r.check_on_network_change, true)
        compare(r.check_on_wake, true)
        // Not edited here: taken over from the program's settings.
        compare(r.dorm_enhanced_security, true)
        compare(r.dorm_device_type, DeviceType.NonPhone)
        compare(r.dorm_seamless_auth, false)
        // The page itself changes nothing by finishing.
        compare(page.step, 6)

        set_status("", StatusKind.Running)
        compare(page.primary_text, "正在保存")
        verify(!page.primary_enabled)
        verify(!page.back_enabled)
        click(page.primary_button)
        compare(TestHelper.finish_requests.length, 1)

        set_status("保存失败：存储线程已停止", StatusKind.Error)
        const notice = find(page, "network_prompt_panel").notice
        verify(notice !== null)
        compare(notice.text, "保存失败：存储线程已停止")
        for (const name of ["data_directory_panel", "account_panel", "close_behaviour_panel",
                            "auto_reconnect_panel", "login_start_panel"])
            compare(find(page, name).notice, null, name)
        compare(page.primary_text, "保存设置")
        verify(page.primary_enabled)
        click(page.back_button)
        compare(SetupState.status.kind, StatusKind.Idle)
        compare(page.step, 5)
        compare(find(page, "network_prompt_panel").notice, null)
        compare(find(page, "login_start_panel").notice, null)
    }

    function store(changes) {
        const s = AppState.settings
        for (const name in changes) s[name] = changes[name]
        AppState.settings = s
    }
    function test_stored_settings_are_followed_until_the_first_edit() {
        system(2, true, false)
        const page = make({})
        page.account_form.account = "1"
        page.account_form.password = "p"
        walk_to(page, page.close_behaviour_index)
        const interval = page.reconnect_options.interval_box
        const wake = page.reconnect_options.wake_option
        // The logic writes a new record while nothing has been changed here: all of it shows.
        store({ check_interval_secs: 120, close_to_tray: true, check_on_wake: false })
        compare(interval.text, "120")
        verify(page.close_option.checked)
        verify(!wake.checked)
        click(page.close_option)
        verify(!page.close_option.checked)
        // From the first edit on, no field follows the stored record any more.
        store({ check_interval_secs: 300, close_to_tray: true, check_on_wake: true,
                dorm_enhanced_security: false })
        verify(!page.close_option.checked)
        compare(interval.text, "120")
        verify(!wake.checked)
        walk_to(page, page.step_count - 1)
        page.advance_or_finish()
        const r = TestHelper.finish_requests[0]
        compare(r.check_interval_secs, 120)
        compare(r.close_to_tray, false)
        compare(r.check_on_wake, false)
        compare(r.dorm_enhanced_security, true)
    }

    function test_system_changes_override_the_choices_at_once() {
        system(2, true, false)
        const page = make({})
        walk_to(page, 0)
        page.account_form.account = "1"
        page.account_form.password = "p"
        walk_to(page, 5)
        compare(page.primary_text, "保存设置")
        page.login_start = true
        page.ncsi_option.checked = true
        // The logon task and the policy were switched on elsewhere in the meantime.
        system(3, true, true)
        verify(page.login_start)
        verify(page.ncsi_option.checked)
        page.advance_or_finish()
        const r = TestHelper.finish_requests[0]
        compare(r.login_start_changed, false)
        compare(r.ncsi_changed, false)
        // A report of the same state leaves a later choice alone.
        page.login_start = false
        system(3, true, true)
        verify(!page.login_start)
    }

    function test_held_keys_act_once() {
        system(2, true, false)
        const page = make({})
        settle()
        compare(focus_item(), page.primary_button)
        TestHelper.send_key(page, Qt.Key_Space, false)
        TestHelper.send_key(page, Qt.Key_Space, true)
        TestHelper.send_key(page, Qt.Key_Space, true)
        compare(page.step, 1)
        page.account_form.account = "1"
        page.account_form.password = "p"
        page.advance_or_finish()
        settle()
        compare(focus_item(), page.close_option)
        TestHelper.send_key(page, Qt.Key_Return, false)
        TestHelper.send_key(page, Qt.Key_Return, true)
        verify(page.close_to_tray)
        page.back_button.forceActiveFocus()
        TestHelper.send_key(page, Qt.Key_Space, false)
        TestHelper.send_key(page, Qt.Key_Space, true)
        compare(page.step, 1)
    }

    function test_a_vanished_last_step_leaves_a_current_one() {
        system(2, true, false)
        SetupState.skip_account_step = true
        const page = make({})
        Motion.enabled = true
        page.step = 4
        tryCompare(page, "moving", false)
        compare(page.primary_text, "保存设置")
        // A read that fails removes the login-start step under the user.
        system(0, false, false)
        compare(page.step_count, 4)
        compare(page.step, 3)
        verify(!page.moving)
        compare(find(page, "network_prompt_panel").x, 0)
        compare(find(page, "network_prompt_panel").opacity, 1)
        compare(page.primary_text, "保存设置")
        compare(find(page, "progress_fill").width, page.content_width)
        // A step that appears again is inserted at the current place.
        system(2, true, false)
        compare(page.step, 3)
        verify(find(page, "login_start_panel").visible)
        compare(page.primary_text, "下一步")
    }

    function test_linux_last_step_vanishing_too() {
        AppState.windows = false
        SetupState.skip_account_step = true
        system(2, false, false)
        const page = make({})
        page.step = 3
        compare(page.primary_text, "保存设置")
        system(0, false, false)
        compare(page.step, 2)
        compare(page.primary_text, "保存设置")
        verify(find(page, "auto_reconnect_panel").visible)
    }

    function test_refresh_while_active_and_not_saving() {
        system(2, true, false)
        const page = make({ screen_transition: { index: 1, position: 0.5, settled: false },
                            refresh_interval: 200 })
        compare(TestHelper.system_reads, 0)
        page.screen_transition = test.settled
        compare(TestHelper.system_reads, 1)
        set_status("", StatusKind.Running)
        wait(500)
        compare(TestHelper.system_reads, 1)
        set_status("保存失败：x", StatusKind.Error)
        compare(TestHelper.system_reads, 2)
        tryVerify(() => TestHelper.system_reads >= 3, 1000)
    }

    function test_leaving_wipes_the_password() {
        system(2, true, false)
        const page = make({})
        page.account_form.account = "2023001"
        page.account_form.password = "secret"
        page.screen_transition = { index: 2, position: 1.2, settled: false }
        compare(page.account_form.password, "")
        compare(page.account_form.account, "2023001")
        verify(!find(page, "refresh_timer").running)
    }

    function test_slide_blocks_the_carousel_data() {
        return [
            { tag: "animated", motion: true },
            { tag: "animations off", motion: false },
        ]
    }
    function test_slide_blocks_the_carousel(data) {
        system(2, true, false)
        SetupState.skip_account_step = true
        const page = make({})
        settle()
        Motion.enabled = data.motion
        const old_panel = find(page, "data_directory_panel")
        const new_panel = find(page, "close_behaviour_panel")
        // Halfway both panels are drawn 10 px apart, their opacities adding up to 1.
        const halfway = latch(Qt.binding(() =>
            page.step_position > 0.3 && page.step_position < 0.9
            && old_panel.visible && new_panel.visible
            && Math.abs(old_panel.opacity + new_panel.opacity - 1) <= 0.02
            && Math.abs(new_panel.x - old_panel.x - 10) <= 0.01
            && find(page, "transition_blocker").item !== null))
        click(page.primary_button)
        compare(page.moving, data.motion)
        compare(find(page, "transition_blocker").item !== null, data.motion)
        verify(page.back_button.visible)
        compare(page.back_button.opacity, data.motion ? 0.5 : 1)
        // A click while the carousel slides ends on the blocker.
        click(page.close_option)
        compare(page.close_to_tray, !data.motion)
        if (data.motion) tryVerify(() => halfway.held, 2000, "both panels halfway")
        tryCompare(page, "moving", false)
        compare(find(page, "transition_blocker").item, null)
        // The slide's last frames come after the carousel has stopped taking it for moving.
        tryCompare(new_panel, "x", 0)
        compare(new_panel.opacity, 1)
        tryCompare(old_panel, "visible", false)
        compare(halfway.held, data.motion, "a slide only while animations are allowed")
        settle()
        click(page.close_option)
        compare(page.close_to_tray, data.motion)
    }

    function test_content_hidden_moves_at_once() {
        system(2, true, false)
        WindowEventState.content_hidden = true
        Motion.enabled = true
        const page = make({})
        page.step = 2
        compare(page.step_position, 2)
        verify(!page.moving)
    }

    function test_notice_is_brought_into_view() {
        system(2, true, false)
        const page = make({ height: 160 })
        const panel = find(page, "data_directory_panel")
        SetupState.data_directory = "/very/long/" + "directory/".repeat(40)
        verify(panel.view.contentHeight > panel.view.height)
        panel.view.contentY = panel.view.contentHeight - panel.view.height
        set_status("", StatusKind.Error)
        const notice = panel.notice
        verify(notice !== null)
        compare(notice.text, "")
        const top = notice.mapToItem(panel.view, 0, 0).y
        verify(top >= 0 && top + notice.height <= panel.view.height)
        compare(panel.scroll_bar.x, page.content_width - 15)
        verify(panel.scroll_bar.visible)
    }

    function test_tall_notice_below_the_view_is_brought_into_view_whole() {
        system(2, true, false)
        const page = make({ height: 160 })
        const panel = find(page, "data_directory_panel")
        compare(panel.view.contentY, 0)
        set_status("保存失败：" + "无法写入数据目录，".repeat(12), StatusKind.Error)
        const notice = panel.notice
        verify(notice.height > 3 * notice.line_height && notice.height < panel.view.height,
               "several lines that fit: " + notice.height + " of " + panel.view.height)
        const heading = find(panel, "heading")
        verify(heading.height + 5 + notice.height > panel.view.height, "it ends below the view")
        // In place under the heading, scrolled just far enough to show its last line: at once,
        // and still after the frame.
        for (let frame = 0; frame < 2; ++frame) {
            compare(notice.mapToItem(panel.view.contentItem, 0, 0).y, heading.height + 5)
            const top = notice.mapToItem(panel.view, 0, 0).y
            verify(top >= 0, "top at " + top)
            fuzzyCompare(top + notice.height, panel.view.height, 0.5)
            waitForRendering(page)
        }
    }

    // A notice that goes takes its cell and its gap along: the step's content moves back up.
    function test_step_content_returns_when_the_notice_goes_data() {
        return [
            { tag: "data directory, status back to idle", step: 0, panel: "data_directory_panel",
              content: "data_directory_text", after: StatusKind.Idle },
            { tag: "last step, finish tried again", step: 4, panel: "network_prompt_panel",
              content: "ncsi_option", after: StatusKind.Running },
        ]
    }
    function test_step_content_returns_when_the_notice_goes(data) {
        SetupState.skip_account_step = true
        system(1, true, false)
        const page = make({})
        walk_to(page, data.step)
        const panel = find(page, data.panel)
        const content = find(panel, data.content)
        const top = () => content.mapToItem(panel.view.contentItem, 0, 0).y
        waitForRendering(page)
        const first = top()
        const first_height = panel.view.contentHeight
        set_status("保存失败：存储线程已停止", StatusKind.Error)
        const notice = panel.notice
        verify(notice !== null)
        const moved = first + notice.height + 5
        tryVerify(() => top() === moved, 1000, "under the notice at " + moved + ", not " + top())
        set_status("", data.after)
        compare(panel.notice, null)
        tryVerify(() => top() === first, 1000, "back at " + first + ", not " + top())
        compare(panel.view.contentHeight, first_height)
    }

    function test_accessibility_of_the_controls() {
        system(1, true, false)
        const page = make({})
        compare(page.primary_button.Accessible.role, Accessible.Button)
        compare(page.primary_button.Accessible.name, "确认目录")
        compare(page.close_option.Accessible.role, Accessible.CheckBox)
        compare(page.close_option.Accessible.name, "关闭窗口后留在系统托盘")
        compare(page.login_option.Accessible.name, "无法读取登录启动设置")
        // Off its step the toggle ignores the press action.
        page.close_option.Accessible.pressAction()
        verify(!page.close_to_tray)
        system(4, true, false)
        compare(page.login_option.Accessible.name, "登录时自动启动（请在系统设置的“登录项”中允许）")
        verify(page.login_start)
    }

    function test_titles_and_geometry() {
        system(2, true, false)
        SetupState.resetup = true
        const page = make({})
        compare(find(page, "title").text, "重新设置")
        compare(find(page, "progress_fill").width, page.content_width / page.step_count)
        const footer = find(page, "footer")
        compare(footer.y + footer.height, page.height)
        verify(page.primary_button.width >= 90)
        compare(page.primary_button.x + page.primary_button.width, page.content_width)
        compare(page.carousel.y, find(page, "progress_track").y + 2 + 5)
        compare(page.carousel.y + page.carousel.height + 5, footer.y)
        // The button is as tall as its icon row allows, not a fixed 38.
        const label = find(page.primary_button, "button_label")
        compare(page.primary_button.height, Math.max(20, label.implicitHeight) + 10)
    }
}
