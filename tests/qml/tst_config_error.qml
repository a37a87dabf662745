import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "ConfigError"
    width: 720
    height: 480
    when: windowShown

    readonly property string long_path:
        "/home/student/Applications/VarsaNetClient/portable-installation-directory/"
        + "with-a-rather-long-name-that-does-not-fit-on-one-line/config.bin"

    Component {
        id: page_component
        ConfigErrorPage { width: 672; height: 380 }
    }
    Component {
        id: content_component
        WindowContent { width: 720; height: 480 }
    }
    Component { id: latch_component; StateLatch {} }

    function make_page(props) {
        const page = createTemporaryObject(page_component, test.Window.window.contentItem, props)
        waitForRendering(page)
        return page
    }
    function make_window() {
        return createTemporaryObject(content_component, test.Window.window.contentItem, {})
    }
    function find(root, name) { return findChild(root, name) }
    function latch(condition) {
        return createTemporaryObject(latch_component, test, { condition: condition })
    }
    function button(page) { return find(page, "reset_button") }
    function label_of(item) { return find(item, "button_label") }
    function bottom_of(item) { return item.y + item.height }

    function initTestCase() {
        TestHelper.install(WindowFrame)
        TestHelper.attach_shell(test)
    }

    function init() {
        Motion.enabled = false
        TestHelper.set_system_theme(1, "#3478DF")
        WindowEventState.content_hidden = true
        ConfigErrorState.config_path = "/srv/tarvo/config.bin"
        ConfigErrorState.error_message = "配置文件校验失败"
        ConfigErrorState.config_invalid = true
        ConfigErrorState.resetting = false
        ConfigErrorState.reset_error = ""
        AppState.screen = AppState.Screen.ConfigError
        TestHelper.start_page_tasks()
    }

    function test_read_failure_shows_the_error_without_reset() {
        ConfigErrorState.config_invalid = false
        ConfigErrorState.error_message = "拒绝访问。 (os error 5)"
        const page = make_page({})
        const title = find(page, "title")
        const box = find(page, "detail_box")
        const advice = find(page, "advice_text")
        compare(title.text, "无法读取配置文件")
        compare(title.level, 2)
        compare(title.font_size, 24)
        compare(find(page, "path_text").text, "/srv/tarvo/config.bin")
        compare(find(page, "message_text").text, "拒绝访问。 (os error 5)")
        compare(advice.text, "请检查文件路径和访问权限，再重新打开应用。")
        compare(find(page, "reset_button_row").item, null)
        compare(find(page, "reset_notice").item, null)
        // The column: 15 px gaps, every cell 15 px short of the page's right edge.
        compare(title.y, 0)
        compare(box.y, bottom_of(title) + 15)
        compare(advice.y, bottom_of(box) + 15)
        compare(find(page, "content_column").height, bottom_of(advice))
        for (const cell of [title, box, advice]) {
            compare(cell.x, 0)
            compare(cell.width, 657)
        }
        compare(title.height, Math.max(30, find(title, "level_label").height))
        compare(box.radius, 8)
        compare(box.border.width, 1)
        const path = find(page, "path_text")
        const message = find(page, "message_text")
        compare(box.height, path.height + message.height + 24)
        compare(path.mapToItem(box, 0, 0).x, 10)
        compare(path.mapToItem(box, 0, 0).y, 10)
        compare(path.width, 637)
        compare(message.mapToItem(box, 0, 0).y, 10 + path.height + 4)
        compare(path.font.pixelSize, 16)
        compare(path.font.weight, 600)
        compare(message.font.pixelSize, 14)
        // Short content: nothing to scroll, no scroll bar.
        compare(page.scroll_bar.visible, false)
    }

    function test_rejected_file_offers_the_reset() {
        const page = make_page({})
        const advice = find(page, "advice_text")
        compare(find(page, "title").text, "配置文件无效")
        compare(advice.text, "版本更新或程序崩溃都可能导致配置文件无法读取，但我们可以重新设置。")
        const row = find(page, "reset_button_row")
        const b = button(page)
        verify(b !== null)
        compare(row.y, bottom_of(advice) + 15)
        compare(row.x, 0)
        compare(b.x, 0)
        compare(b.text, "重新设置")
        verify(b.enabled)
        compare(b.opacity, 1)
        compare(b.icon, Icons.gear)
        const label = label_of(b)
        compare(label.font.pixelSize, 16)
        compare(b.height, Math.max(20, label.implicitHeight) + 10)
        compare(b.width, b.implicitWidth)
        verify(b.width < 200)
        compare(find(b, "frame").radius, 6)
        compare(find(b, "frame").color, Qt.color("#2C6ED1"))
        compare(find(b, "focus_ring").radius, 3)
        // The label and the 20 px icon sit centred in the button.
        const icon = find(b, "button_icon")
        compare(icon.width, 20)
        const icon_pos = icon.mapToItem(b, 0, 0)
        const label_pos = label.mapToItem(b, 0, 0)
        fuzzyCompare(icon_pos.x, 12, 0.51)
        fuzzyCompare(label_pos.x, icon_pos.x + 25, 0.51)
        fuzzyCompare(label_pos.x + label.width + 12, b.width, 0.51)
        fuzzyCompare(icon_pos.y, (b.height - 20) / 2, 0.51)
        // Losing the rejection again takes the button away.
        ConfigErrorState.config_invalid = false
        compare(find(page, "reset_button_row").item, null)
    }

    function test_reset_runs_once_and_shows_preparing() {
        const page = make_page({})
        const b = button(page)
        mouseClick(b)
        compare(TestHelper.pending_resets(), 1)
        compare(ConfigErrorState.resetting, true)
        compare(b.text, "正在准备")
        compare(b.enabled, false)
        compare(b.opacity, 0.5)
        mouseClick(b)
        TestHelper.send_key(b, Qt.Key_Space, false)
        ConfigErrorState.reset_config()
        compare(TestHelper.pending_resets(), 1)
    }

    function test_running_reset_fades_the_button() {
        Motion.enabled = true
        const page = make_page({})
        const b = button(page)
        const fading = latch(Qt.binding(() => b.opacity < 1 && b.opacity > 0.5))
        mouseClick(b)
        tryVerify(() => fading.held, 1000, "on its way to half")
        tryCompare(b, "opacity", 0.5, 1000)
    }

    function test_failed_reset_shows_the_notice_below_the_button() {
        const page = make_page({})
        const b = button(page)
        mouseClick(b)
        TestHelper.answer_reset("存储线程已停止")
        tryCompare(ConfigErrorState, "resetting", false)
        compare(ConfigErrorState.reset_error, "无法打开设置向导。存储线程已停止")
        compare(AppState.screen, AppState.Screen.ConfigError)
        const notice = find(page, "reset_notice")
        verify(notice.item !== null)
        waitForRendering(page)
        compare(notice.item.text, "无法打开设置向导。存储线程已停止")
        compare(notice.item.level, 2)
        compare(notice.item.Accessible.role, Accessible.StaticText)
        compare(notice.y, bottom_of(find(page, "reset_button_row")) + 15)
        compare(notice.x, 0)
        compare(notice.width, 657)
        compare(find(notice.item, "level_label").color, Qt.color("#F2A0A9"))
        compare(b.text, "重新设置")
        verify(b.enabled)
        compare(b.opacity, 1)
        // Another attempt takes the old notice away at once, and the column shrinks.
        mouseClick(b)
        compare(notice.item, null)
        waitForRendering(page)
        compare(find(page, "content_column").height, bottom_of(find(page, "reset_button_row")))
        compare(TestHelper.pending_resets(), 1)
        TestHelper.answer_reset("无法替换 config.bin：拒绝访问")
        tryVerify(() => notice.item !== null)
        compare(notice.item.text, "无法打开设置向导。无法替换 config.bin：拒绝访问")
    }

    function test_keyboard_activation_once_per_press() {
        const page = make_page({})
        const b = button(page)
        b.forceActiveFocus(Qt.TabFocusReason)
        WindowEventState.focus_visible = true
        verify(find(b, "focus_ring").visible)
        TestHelper.send_key(b, Qt.Key_Return, true)
        compare(TestHelper.pending_resets(), 0)
        TestHelper.send_key(b, Qt.Key_Space, false)
        compare(TestHelper.pending_resets(), 1)
        // No ring while the reset runs, though the button keeps the focus.
        verify(!find(b, "focus_ring").visible)
    }

    function test_unsettled_page_takes_no_input() {
        const page = make_page({ screen_transition: { index: 0, position: 0.4, settled: false } })
        const b = button(page)
        compare(page.settled, false)
        compare(b.enabled, false)
        compare(b.opacity, 0.5)
        compare(page.x, -4)
        fuzzyCompare(page.opacity, 0.6, 1e-9)
        mouseClick(b)
        compare(TestHelper.pending_resets(), 0)
    }

    function test_long_text_wraps_and_scrolls_without_following_the_notice() {
        ConfigErrorState.config_path = long_path
        ConfigErrorState.error_message = "配置文件包含多余数据".repeat(12)
        const page = make_page({ width: 472, height: 200 })
        const path = find(page, "path_text")
        verify(path.lineCount > 1)
        compare(path.width, 437)
        const view = page.flickable
        verify(view.contentHeight > view.height)
        verify(page.scroll_bar.visible)
        compare(page.scroll_bar.x, 457)
        // A mouse drag over the content does not pan it; the wheel does.
        mouseDrag(view, 100, 150, 0, -80)
        compare(view.contentY, 0)
        mouseWheel(view, 100, 100, 0, -120)
        compare(view.contentY, 60)
        view.contentY = 0
        ConfigErrorState.reset_config()
        TestHelper.answer_reset("存储线程已停止")
        tryVerify(() => find(page, "reset_notice").item !== null)
        waitForRendering(page)
        compare(view.contentY, 0)
        verify(find(page, "reset_notice").y > view.height)
        // The arrows scroll by 10 px, never past the ends.
        const up = find(page.scroll_bar, "arrow_up")
        const down = find(page.scroll_bar, "arrow_down")
        mouseClick(up)
        compare(view.contentY, 0)
        mouseClick(down)
        compare(view.contentY, 10)
    }

    function test_touch_drag_scrolls() {
        ConfigErrorState.error_message = "配置文件包含多余数据".repeat(20)
        const page = make_page({ width: 472, height: 200 })
        const view = page.flickable
        const touch = touchEvent(view)
        touch.press(0, view, 100, 150).commit()
        for (let y = 145; y >= 90; y -= 5) touch.move(0, view, 100, y).commit()
        touch.release(0, view, 100, 90).commit()
        compare(view.contentY, 60)
    }

    function test_colour_scheme_fades_the_card_but_not_its_border() {
        const page = make_page({})
        const box = find(page, "detail_box")
        compare(box.color, Qt.color("#292929"))
        compare(box.border.color, Qt.color("#404040"))
        compare(find(page, "path_text").color, Qt.color("#F7F7F7"))
        compare(find(page, "advice_text").color, Qt.color("#A6A6A6"))
        Motion.enabled = true
        TestHelper.set_system_theme(2, "#3478DF")
        TestHelper.announce_theme_change(page)
        compare(box.border.color, Qt.color("#D6D6D6"))
        verify(box.color !== Qt.color("#F3F3F3"))
        tryCompare(box, "color", Qt.color("#F3F3F3"), 1000)
        tryCompare(find(page, "message_text"), "color", Qt.color("#595959"), 1000)
        // The button keeps its colours in either scheme.
        compare(find(button(page), "frame").color, Qt.color("#2C6ED1"))
        compare(label_of(button(page)).color, Qt.color("#F7F7F7"))
    }

    function test_successful_reset_slides_into_the_wizard() {
        const c = make_window()
        WindowEventState.content_hidden = false
        Motion.enabled = true
        const page = find(c, "config_error_screen").item
        verify(page !== null)
        verify(page.settled)
        const leaving = latch(Qt.binding(() => page.x < 0 && page.x > -10 && page.opacity < 1
                                              && find(c, "window_input_blocker").item !== null))
        mouseClick(button(page))
        TestHelper.answer_reset("")
        tryCompare(AppState, "screen", AppState.Screen.Setup)
        compare(ConfigErrorState.resetting, false)
        compare(SetupState.resetup, true)
        compare(SetupState.skip_account_step, true)
        verify(find(c, "setup_wizard_screen").item !== null)
        compare(page.settled, false)
        verify(find(c, "window_input_blocker").item !== null)
        tryVerify(() => leaving.held, 1500, "sliding out to the left, fading, blocked")
        tryVerify(() => find(c, "config_error_screen").item === null, 1500)
        compare(c.screen_position, 1)
    }
}
