import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "Overview"
    width: 480
    height: 360
    when: windowShown

    Component {
        id: page_component
        OverviewPage { width: 472; height: 300 }
    }

    function initTestCase() {
        TestHelper.install(WindowFrame)
        TestHelper.attach_shell(test)
    }

    function init() {
        Motion.enabled = false
        AppState.checking = false
        AppState.connection_status = AppState.ConnectionState.Connecting
        TestHelper.reset_counts()
    }

    Component { id: latch_component; StateLatch {} }

    function make() { return createTemporaryObject(page_component, test.Window.window.contentItem) }
    function latch(condition) {
        return createTemporaryObject(latch_component, test, { condition: condition })
    }

    function test_states_data() {
        return [
            { tag: "connecting", status: AppState.ConnectionState.Connecting, checking: false, text: "连接中", dot: Theme.secondary, hint: false, label: "连接中" },
            { tag: "connecting while checking", status: AppState.ConnectionState.Connecting, checking: true, text: "连接中", dot: Theme.secondary, hint: false, label: "连接中" },
            { tag: "online", status: AppState.ConnectionState.Online, checking: false, text: "在线", dot: "#00FF80", hint: false, label: "在线" },
            { tag: "online while checking", status: AppState.ConnectionState.Online, checking: true, text: "在线", dot: "#00FF80", hint: false, label: "在线，正在检测" },
            { tag: "offline", status: AppState.ConnectionState.Offline, checking: false, text: "离线", dot: "#FF1940", hint: true, label: "离线" },
            { tag: "offline while checking", status: AppState.ConnectionState.Offline, checking: true, text: "离线", dot: "#FF1940", hint: true, label: "离线，正在检测" },
            { tag: "unconfirmed", status: AppState.ConnectionState.Unconfirmed, checking: false, text: "无法确认认证结果", dot: Theme.secondary, hint: false, label: "无法确认认证结果" },
        ]
    }

    function test_states(data) {
        const page = make()
        AppState.connection_status = data.status
        AppState.checking = data.checking
        const text = findChild(page, "status_text")
        compare(text.text, data.text)
        compare(text.Accessible.name, data.label)
        const indicator = findChild(page, "indicator")
        verify(Qt.colorEqual(indicator.brush, data.dot), "dot " + indicator.brush)
        compare(indicator.indeterminate, data.checking)
        compare(findChild(page, "hint").height > 0, data.hint)
        compare(page.retry_button.enabled, !data.checking)
        compare(page.retry_button.opacity, data.checking ? 0.5 : 1)
    }

    function test_click_reaches_the_handler_and_checking_blocks_it() {
        const page = make()
        mouseClick(page.retry_button)
        compare(TestHelper.reconnect_requests, 1)
        verify(page.retry_button.activeFocus)
        AppState.checking = true
        mouseClick(page.retry_button)
        page.retry_button.Accessible.pressAction()
        compare(TestHelper.reconnect_requests, 1)
        AppState.checking = false
        page.retry_button.Accessible.pressAction()
        compare(TestHelper.reconnect_requests, 2)
    }

    function test_held_space_requests_one_check() {
        const page = make()
        page.retry_button.forceActiveFocus()
        TestHelper.send_key(page.retry_button, Qt.Key_Space, false)
        TestHelper.send_key(page.retry_button, Qt.Key_Space, true)
        TestHelper.send_key(page.retry_button, Qt.Key_Space, true)
        compare(TestHelper.reconnect_requests, 1)
    }

    function test_page_follows_a_published_check() {
        const page = make()
        TestHelper.publish_connection(AppState.ConnectionState.Online, true)
        tryCompare(page.retry_button, "enabled", false)
        compare(findChild(page, "status_text").text, "在线")
        TestHelper.publish_connection(AppState.ConnectionState.Offline, false)
        tryCompare(page.retry_button, "enabled", true)
        compare(findChild(page, "status_text").text, "离线")
    }

    function test_hint_grows_over_time_when_animated() {
        Motion.enabled = true
        const page = make()
        const hint = findChild(page, "hint")
        const growing = latch(Qt.binding(() => hint.height > 0 && hint.height < hint.implicitHeight))
        AppState.connection_status = AppState.ConnectionState.Offline
        tryVerify(() => growing.held, 1000, "mid-way")
        tryCompare(hint, "height", hint.implicitHeight, 1000)
        AppState.connection_status = AppState.ConnectionState.Online
        tryCompare(hint, "height", 0, 1000)
    }

    // What a person sees: the column centred in the page with its 15 px gaps, each row centred
    // at its preferred width, the retry button showing its whole label.
    function test_geometry_data() {
        return [
            { tag: "online", status: AppState.ConnectionState.Online },
            { tag: "offline, with the hint", status: AppState.ConnectionState.Offline },
            { tag: "unconfirmed, the longest text", status: AppState.ConnectionState.Unconfirmed },
        ]
    }

    function test_geometry(data) {
        AppState.connection_status = data.status
        const page = make()
        const row = findChild(page, "status_row")
        const text = findChild(page, "status_text")
        const indicator = findChild(page, "indicator")
        const button = page.retry_button
        const label = findChild(button, "button_label")
        const hint = findChild(page, "hint")

        compare(button.width, 24 + 20 + 5 + Math.ceil(label.implicitWidth))
        compare(label.width, Math.ceil(label.implicitWidth))
        compare(label.lineCount, 1)
        compare(button.height, Math.max(20, label.height) + 10)

        compare(row.width, 30 + Math.ceil(text.implicitWidth))
        compare(text.lineCount, 1)
        compare(indicator.mapToItem(row, 0, 0).x, 0)
        compare(text.mapToItem(row, 0, 0).x, 30)
        compare(indicator.mapToItem(row, 0, 0).y, (row.height - 20) / 2)

        const s = Math.max(20, text.height)
        const t = data.status === AppState.ConnectionState.Offline ? hint.implicitHeight : 0
        compare(hint.height, t)
        const top = (page.height - (s + 15 + button.height + 15 + t)) / 2
        compare(row.mapToItem(page, 0, 0).y, top)
        compare(button.mapToItem(page, 0, 0).y, top + s + 15)
        compare(hint.mapToItem(page, 0, 0).y, top + s + 15 + button.height + 15)
        for (const item of [row, button, hint])
            compare(item.mapToItem(page, 0, 0).x, (page.width - item.width) / 2)
    }

    // The collapsed hint keeps the spacing above it, so the column moves by half the hint's
    // height only, not by the spacing as well.
    function test_column_moves_by_half_the_hint_when_offline() {
        AppState.connection_status = AppState.ConnectionState.Online
        const page = make()
        const button = page.retry_button
        const online_y = button.mapToItem(page, 0, 0).y
        AppState.connection_status = AppState.ConnectionState.Offline
        const hint = findChild(page, "hint")
        compare(button.mapToItem(page, 0, 0).y, online_y - hint.implicitHeight / 2)
    }

    function test_narrow_page_wraps_inside_the_page() {
        AppState.connection_status = AppState.ConnectionState.Unconfirmed
        const page = make()
        page.width = 90
        const button = page.retry_button
        const label = findChild(button, "button_label")
        const text = findChild(page, "status_text")
        compare(button.width, 90)
        verify(label.lineCount > 1)
        compare(button.height, label.height + 10)
        verify(text.lineCount > 1)
        compare(findChild(page, "status_row").width, 90)
        for (const item of [findChild(page, "status_row"), button, findChild(page, "hint")]) {
            const p = item.mapToItem(page, 0, 0)
            verify(p.x >= 0 && p.x + item.width <= page.width, item.objectName + " at " + p.x)
        }
    }

    // A check that already runs while the window is built: the busy arc turns, and once the
    // check ends and the arc has faded, the animation clock rests.
    function test_clock_rests_after_a_check_that_ran_while_the_page_was_built() {
        Motion.enabled = true
        AppState.checking = true
        const page = make()
        const indicator = findChild(page, "indicator")
        verify(AnimationClock.frames.running)
        tryVerify(() => indicator.tick > 0)
        TestHelper.publish_connection(AppState.ConnectionState.Online, false)
        tryCompare(page.retry_button, "enabled", true)
        tryCompare(AnimationClock.frames, "running", false, 1000)
        compare(indicator.tick, 0)
    }
}
