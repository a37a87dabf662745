import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "PageHost"
    width: 720
    height: 480
    when: windowShown

    Component {
        id: host_component
        Item {
            property alias shell: shell
            property bool settled: true
            width: 672
            height: 400
            AppShell {
                id: shell
                anchors.fill: parent
                screen_transition: ({ index: 2, position: 2, settled: parent.settled })
            }
        }
    }
    Component { id: latch_component; StateLatch {} }

    function init() {
        WindowEventState.content_hidden = false
        AppState.windows = false
        TestHelper.install(WindowFrame)
        TestHelper.set_settings_status("", StatusKind.Idle)
        TestHelper.set_system_settings(false, true, LoginStartState.Off)
    }

    function make() {
        return createTemporaryObject(host_component, test.Window.window.contentItem, {})
    }
    function slots_of(host) {
        const area = findChild(host.shell, "page_area")
        const out = []
        for (let i = 0; i < area.children.length; ++i) {
            if (area.children[i].is_current !== undefined) out.push(area.children[i])
        }
        out.sort((a, b) => a.index - b.index)
        return out
    }
    function blocker(slot) { return findChild(slot, "page_slot_input_blocker") }
    function latch(condition) {
        return createTemporaryObject(latch_component, test, { condition: condition })
    }
    // What a person sees of a slot: where it is drawn, how strongly, and whether it takes input.
    function shown(slot) {
        return JSON.stringify({ x: slot.x, opacity: slot.opacity, visible: slot.visible,
                                takes_input: slot.visible && !blocker(slot).visible })
    }
    function at_rest(side) {
        return JSON.stringify({ x: side * 10, opacity: side === 0 ? 1 : 0, visible: side === 0,
                                takes_input: side === 0 })
    }
    // The slot's two transitions end on the same frame, or nearly.
    function comes_to_rest(slot, side) {
        tryVerify(() => shown(slot) === at_rest(side), 2000, "slot " + slot.index + " at rest")
    }

    // One switch forth and back: the pages cross-fade and slide 10 px, input reaches a page
    // only once it has faded in, the settings and about pages are active only then, and every
    // page lives on. With the switch off every value lands at once.
    function test_pages_cross_fade_data() {
        return [
            { tag: "animated", motion: true },
            { tag: "animations off", motion: false },
        ]
    }
    function test_pages_cross_fade(data) {
        Motion.enabled = data.motion
        const host = make()
        const s = slots_of(host)
        compare(s.length, 4)
        const pages = s.map((slot) => slot.page)
        const settings = pages[1]
        const about = pages[3]
        verify(settings.settings_view !== undefined && about.page_active !== undefined)
        for (let i = 0; i < 4; ++i) {
            compare(pages[i].width, 672)
            compare(pages[i].height, 400 - 57)
            compare(shown(s[i]), at_rest(Math.sign(i)), "slot " + i + " at rest")
        }
        compare(settings.active, false)
        compare(about.active, false)

        // Overview to about: about comes in from the right, the overview leaves to the left, and
        // the slots in between stay unseen while they change sides.
        const early = latch(Qt.binding(() =>
            (s[3].is_current && s[3].opacity < 0.999
             && ((s[3].visible && !blocker(s[3]).visible) || about.active))
            || s[1].visible || s[2].visible))
        const crossing = latch(Qt.binding(() =>
            s[0].visible && s[3].visible && blocker(s[0]).visible && blocker(s[3]).visible
            && s[3].x > 0 && s[3].x < 10 && s[0].x < 0 && s[0].x > -10
            && s[3].opacity > 0 && s[3].opacity < 1 && s[0].opacity > 0 && s[0].opacity < 1))
        host.shell.current_page = 3
        if (data.motion) {
            compare(shown(s[3]), at_rest(1))
            tryVerify(() => crossing.held, 2000, "both pages drawn, sliding, and blocked")
        }
        tryCompare(about, "active", true, 2000)
        comes_to_rest(s[3], 0)
        comes_to_rest(s[0], -1)
        comes_to_rest(s[1], -1)
        comes_to_rest(s[2], -1)
        compare(crossing.held, data.motion, "a cross-fade only while animations are allowed")
        verify(!early.held, "no input, no active page and no stray slot before the fade-in")

        // Only a settled main screen makes the current page active.
        host.settled = false
        compare(about.active, false)
        host.settled = true
        compare(about.active, true)

        // Back to the settings page: it comes in from the left over about, which slides right.
        const back = latch(Qt.binding(() =>
            s[1].x < 0 && s[1].x > -10 && s[3].x > 0 && s[3].x < 10
            && blocker(s[1]).visible && !settings.active))
        host.shell.current_page = 1
        compare(about.active, false)
        mouseClick(settings.form.set_account_button)
        compare(settings.editing_account, !data.motion, "a click reaches a page once faded in")
        tryCompare(settings, "active", true, 2000)
        comes_to_rest(s[1], 0)
        comes_to_rest(s[3], 1)
        compare(back.held, data.motion)
        if (data.motion) {
            mouseClick(settings.form.set_account_button)
            verify(settings.editing_account)
        }

        // The pages were made once and kept, with where they were scrolled to.
        settings.cancel_account_editor()
        tryCompare(settings.account_view, "visible", false, 2000)
        const view = settings.settings_view.flickable
        verify(view.contentHeight > view.height + 40)
        view.contentY = 40
        host.shell.current_page = 2
        tryCompare(s[2], "opacity", 1, 2000)
        host.shell.current_page = 1
        tryCompare(settings, "active", true, 2000)
        for (let i = 0; i < 4; ++i) verify(s[i].page === pages[i], "page " + i + " kept")
        compare(view.contentY, 40)
    }
}
