import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "Screens"
    width: 720
    height: 480
    when: windowShown

    Component {
        id: content_component
        WindowContent { width: 720; height: 480 }
    }
    Component { id: latch_component; StateLatch {} }
    // A linear run over a transition's duration, started with it: both advance by the same
    // frames, so its value is the share of the transition's time that has passed, however late
    // the frames come.
    Component {
        id: time_share_component
        QtObject {
            id: share
            property real value: 0
            readonly property NumberAnimation run: NumberAnimation {
                target: share
                property: "value"
                from: 0
                to: 1
                duration: Motion.duration
                running: true
            }
        }
    }
    // The screen position where it first moves once half of that time has passed.
    Component {
        id: half_time_component
        Connections {
            property QtObject share: null
            property real position: -1
            function onScreen_positionChanged() {
                if (position < 0 && share.value >= 0.5) position = target.screen_position
            }
        }
    }

    // TestCase itself is invisible, so the content goes straight into the window.
    function make(props) {
        return createTemporaryObject(content_component, test.Window.window.contentItem, props)
    }

    function find(root, name) {
        return findChild(root, name)
    }
    function latch(condition) {
        return createTemporaryObject(latch_component, test, { condition: condition })
    }

    function init() {
        Motion.enabled = true
        WindowEventState.content_hidden = true
        AppState.screen = AppState.Screen.BeforeStart
        TestHelper.install(WindowFrame)
        TestHelper.reset_counts()
    }

    function test_before_start_shows_no_page() {
        const c = make({})
        compare(find(c, "config_error_screen").item, null)
        compare(find(c, "setup_wizard_screen").item, null)
        compare(find(c, "main_screen").item, null)
        compare(find(c, "window_input_blocker").item, null)
    }

    function test_first_screen_while_hidden_jumps() {
        const c = make({})
        AppState.screen = AppState.Screen.Main
        verify(find(c, "main_screen").item !== null)
        compare(find(c, "setup_wizard_screen").item, null)
        compare(find(c, "window_input_blocker").item, null)
        compare(c.screen_position, 2)
        compare(find(c, "content_area").opacity, 0)
    }

    function test_setup_to_main_slides_with_blocker() {
        const c = make({})
        AppState.screen = AppState.Screen.Setup
        WindowEventState.content_hidden = false
        AppState.screen = AppState.Screen.Main
        const share = createTemporaryObject(time_share_component, test)
        const half_time = createTemporaryObject(half_time_component, test,
                                                { target: c, share: share })
        const moving = latch(Qt.binding(() => c.screen_position > 1 && c.screen_position < 2))
        verify(c.screen_moving)
        verify(find(c, "setup_wizard_screen").item !== null)
        verify(find(c, "main_screen").item !== null)
        verify(find(c, "window_input_blocker").item !== null)
        // The curve is front-loaded: well past half way at half the time (the curve gives 84 %
        // there, a linear run 50 % and a frame more).
        tryVerify(() => moving.held, 1000, "on its way")
        tryVerify(() => half_time.position >= 0, 1000)
        verify(half_time.position > 1.75, "at half the time: " + half_time.position)
        tryVerify(() => !c.screen_moving, 1000)
        compare(find(c, "setup_wizard_screen").item, null)
        compare(find(c, "window_input_blocker").item, null)
    }

    function test_blocker_takes_clicks_and_wheel_during_slide() {
        const c = make({})
        AppState.screen = AppState.Screen.Setup
        WindowEventState.content_hidden = false
        AppState.screen = AppState.Screen.Main
        const blocker = find(c, "window_input_blocker").item
        const spy = createTemporaryObject(spy_component, test, { target: blocker, signalName: "wheel" })
        mouseWheel(c, 360, 300, 0, -120)
        compare(spy.count, 1)
        mouseClick(c, 360, 300)
        compare(TestHelper.start_move_calls, 0)
        // The strip under the title bar still moves the window.
        mousePress(c, 360, find(c, "title_bar").height + 2)
        mouseRelease(c, 360, find(c, "title_bar").height + 2)
        compare(TestHelper.start_move_calls, 1)
    }

    Component { id: spy_component; SignalSpy {} }

    function test_config_error_to_setup_keeps_error_page_until_settled() {
        const c = make({})
        AppState.screen = AppState.Screen.ConfigError
        WindowEventState.content_hidden = false
        AppState.screen = AppState.Screen.Setup
        verify(find(c, "config_error_screen").item !== null)
        verify(find(c, "setup_wizard_screen").item !== null)
        tryVerify(() => find(c, "config_error_screen").item === null, 1000)
        compare(c.screen_position, 1)
    }

    // With the system's animations off the content shows and every screen switch lands at
    // once, with nothing left sliding, fading or blocked.
    function test_screen_switches_land_at_once_with_animations_off_data() {
        return [
            { tag: "configuration error to setup", from: AppState.Screen.ConfigError,
              to: AppState.Screen.Setup, shown: "setup_wizard_screen", position: 1 },
            { tag: "setup to main", from: AppState.Screen.Setup, to: AppState.Screen.Main,
              shown: "main_screen", position: 2 },
            { tag: "main to configuration error", from: AppState.Screen.Main,
              to: AppState.Screen.ConfigError, shown: "config_error_screen", position: 0 },
        ]
    }
    function test_screen_switches_land_at_once_with_animations_off(data) {
        const c = make({})
        Motion.enabled = false
        AppState.screen = data.from
        WindowEventState.content_hidden = false
        compare(find(c, "content_area").opacity, 1)
        AppState.screen = data.to
        compare(c.screen_position, data.position)
        verify(!c.screen_moving)
        compare(find(c, "window_input_blocker").item, null)
        for (const name of ["config_error_screen", "setup_wizard_screen", "main_screen"])
            compare(find(c, name).item !== null, name === data.shown, name)
        const screen = find(c, data.shown).item
        compare(screen.x, 0)
        compare(screen.opacity, 1)
        verify(screen.visible)
    }

    function test_main_screen_is_fresh_after_leaving() {
        const c = make({})
        Motion.enabled = false
        WindowEventState.content_hidden = false
        AppState.screen = AppState.Screen.Main
        const first = find(c, "main_screen").item
        first.current_page = 3
        AppState.screen = AppState.Screen.ConfigError
        AppState.screen = AppState.Screen.Setup
        AppState.screen = AppState.Screen.Main
        const second = find(c, "main_screen").item
        verify(second !== first)
        compare(second.current_page, 0)
    }

    function test_content_fades_in_once_revealed() {
        const c = make({})
        const area = find(c, "content_area")
        compare(area.opacity, 0)
        const fading = latch(Qt.binding(() => area.opacity > 0 && area.opacity < 1))
        WindowEventState.content_hidden = false
        tryVerify(() => fading.held, 1500, "on its way in")
        tryCompare(area, "opacity", 1, 1500)
        WindowEventState.content_hidden = true
        compare(area.opacity, 0)
    }

    function test_content_area_geometry_at_minimum_size() {
        const c = make({ width: 520, height: 350 })
        const area = find(c, "content_area")
        compare(area.width, 472)
        compare(area.x, 24)
        compare(area.y, find(c, "title_bar").height + 4)
        compare(c.content_height, 350 - area.y - 20)
    }

    function test_background_press_moves_and_double_click_restores() {
        const c = make({})
        mousePress(c, 20, 300, Qt.RightButton)
        mouseRelease(c, 20, 300, Qt.RightButton)
        compare(TestHelper.start_move_calls, 0)
        mouseDoubleClickSequence(c, 20, 300)
        verify(TestHelper.start_move_calls >= 1)
        compare(WindowEventState.maximized, false)
        WindowEventState.maximized = true
        mouseDoubleClickSequence(c, 20, 300)
        compare(WindowEventState.maximized, false)
    }
}
