import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "Navigation"
    width: 720
    height: 480
    when: windowShown

    Component {
        id: host_component
        // Receives the keys the shell passes on.
        Item {
            property int passed_keys: 0
            property alias shell: shell
            property bool settled: true
            width: 672
            height: 400
            Keys.onPressed: (event) => { passed_keys++ }
            AppShell {
                id: shell
                anchors.fill: parent
                screen_transition: ({ index: 2, position: 2, settled: parent.settled })
            }
        }
    }

    Component { id: spy_component; SignalSpy {} }

    function initTestCase() {
        TestHelper.install(WindowFrame)
        // The real input-kind filter decides whether focus rings show.
        TestHelper.attach_shell(test)
        wait(50)
    }

    function init() {
        Motion.enabled = false
        WindowEventState.content_hidden = false
    }

    function make(props) {
        return createTemporaryObject(host_component, test.Window.window.contentItem, props || {})
    }

    function strip(host) { return findChild(host.shell, "navigation_strip") }

    function tabs(host) {
        const s = strip(host)
        const out = []
        for (let i = 0; i < s.children.length; ++i) {
            if (s.children[i].entry !== undefined) out.push(s.children[i])
        }
        out.sort((a, b) => a.index - b.index)
        return out
    }

    function bar(host) { return findChild(strip(host), "selection_bar") }

    function test_arrows_wrap_and_focus_follows() {
        const host = make()
        const t = tabs(host)
        compare(t.length, 4)
        verify(t[0].activeFocus)
        keyClick(Qt.Key_Left)
        compare(host.shell.current_page, 3)
        verify(t[3].activeFocus)
        compare(bar(host).x, 288)
        keyClick(Qt.Key_Right)
        compare(host.shell.current_page, 0)
        verify(t[0].activeFocus)
        compare(bar(host).x, 12)
        keyClick(Qt.Key_Right)
        keyClick(Qt.Key_Right)
        compare(host.shell.current_page, 2)
        compare(host.passed_keys, 0)
        for (let i = 0; i < 4; ++i) compare(t[i].activeFocusOnTab, i === 2, "tab " + i)
    }

    function test_held_arrow_moves_once() {
        const host = make()
        const t = tabs(host)
        TestHelper.send_key(t[0], Qt.Key_Right, false)
        TestHelper.send_key(t[1], Qt.Key_Right, true)
        TestHelper.send_key(t[1], Qt.Key_Right, true)
        compare(host.shell.current_page, 1)
        compare(host.passed_keys, 0)
    }

    function test_other_keys_leave_the_page() {
        const host = make()
        const keys = [Qt.Key_Up, Qt.Key_Down, Qt.Key_Home, Qt.Key_End]
        for (const key of keys) keyClick(key)
        compare(host.shell.current_page, 0)
        compare(host.passed_keys, keys.length)
    }

    function test_disabled_navigation_passes_arrows_and_ignores_clicks() {
        const host = make({ settled: false })
        const t = tabs(host)
        for (const tab of t) verify(!tab.activeFocusOnTab)
        t[2].forceActiveFocus()
        keyClick(Qt.Key_Right)
        compare(host.shell.current_page, 0)
        compare(host.passed_keys, 1)
        mouseClick(t[1])
        compare(host.shell.current_page, 0)
        verify(t[1].activeFocus)
        t[3].Accessible.pressAction()
        compare(host.shell.current_page, 0)
    }

    function test_click_selects_and_focuses_without_ring() {
        const host = make()
        const t = tabs(host)
        keyClick(Qt.Key_Right)
        verify(findChild(t[1], "focus_ring").visible)
        mouseClick(t[2])
        compare(host.shell.current_page, 2)
        verify(t[2].activeFocus)
        verify(!findChild(t[2], "focus_ring").visible)
        compare(bar(host).x, 2 * 92 + 12)
    }

    function test_only_the_selected_tab_is_a_tab_stop() {
        const host = make()
        const t = tabs(host)
        mouseClick(t[1])
        for (let i = 0; i < 4; ++i) compare(t[i].activeFocusOnTab, i === 1)
    }

    function test_space_and_return_activate_once_per_press() {
        const host = make()
        const t = tabs(host)
        const spy = createTemporaryObject(spy_component, test,
                                          { target: t[0], signalName: "clicked" })
        TestHelper.send_key(t[0], Qt.Key_Space, false)
        TestHelper.send_key(t[0], Qt.Key_Space, true)
        TestHelper.send_key(t[0], Qt.Key_Return, false)
        TestHelper.send_key(t[0], Qt.Key_Return, true)
        compare(spy.count, 2)
    }

    function test_accessibility_action_selects_the_page() {
        const host = make()
        const t = tabs(host)
        t[2].Accessible.pressAction()
        compare(host.shell.current_page, 2)
    }

    function test_tabs_describe_themselves() {
        const host = make()
        const t = tabs(host)
        const labels = ["概览", "设置", "日志", "关于"]
        compare(strip(host).Accessible.role, Accessible.PageTabList)
        for (let i = 0; i < 4; ++i) {
            compare(t[i].Accessible.role, Accessible.PageTab)
            compare(t[i].Accessible.name, labels[i])
            compare(t[i].Accessible.selected, i === 0)
            compare(t[i].x, 92 * i)
            compare(t[i].width, 88)
            compare(t[i].height, 36)
        }
        keyClick(Qt.Key_Left)
        verify(t[3].Accessible.selected)
        verify(!t[0].Accessible.selected)
    }

    function test_selection_bar_slides_only_while_shown() {
        Motion.enabled = true
        const host = make()
        keyClick(Qt.Key_Right)
        verify(bar(host).x < 104)
        tryCompare(bar(host), "x", 104, 1000)
        WindowEventState.content_hidden = true
        keyClick(Qt.Key_Right)
        compare(bar(host).x, 196)
    }
}
