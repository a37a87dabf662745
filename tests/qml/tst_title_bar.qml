import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "TitleBar"
    width: 720
    height: 480
    when: windowShown

    Component {
        id: bar_component
        TitleBar { width: 720 }
    }

    function init() {
        Motion.enabled = false
        WindowEventState.maximized = false
        WindowEventState.minimized = false
        TestHelper.install(WindowFrame)
        TestHelper.reset_counts()
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Dark, "transparent")
    }

    function same_colour(actual, expected) {
        verify(Qt.colorEqual(actual, expected), actual + " is not " + expected)
    }

    function make() {
        return createTemporaryObject(bar_component, test.Window.window.contentItem)
    }

    function test_restore_button_only_while_maximised() {
        const bar = make()
        const buttons = findChild(bar, "window_buttons")
        const close = findChild(bar, "close_button")
        tryCompare(buttons, "width", 80)
        compare(findChild(bar, "restore_slot").item, null)
        compare(buttons.x + close.x + close.width, 720)
        WindowEventState.maximized = true
        tryCompare(buttons, "width", 120)
        const restore = findChild(bar, "restore_slot").item
        verify(restore !== null)
        compare(buttons.x + close.x + close.width, 720)
        compare(findChild(bar, "restore_slot").x, 40)
        mouseClick(restore)
        compare(WindowEventState.maximized, false)
        compare(findChild(bar, "restore_slot").item, null)
        tryCompare(buttons, "width", 80)
        compare(buttons.x + close.x + close.width, 720)
    }

    function test_minimise_and_close_buttons() {
        const bar = make()
        mouseClick(findChild(bar, "minimize_button"))
        compare(WindowEventState.minimized, true)
        compare(TestHelper.close_calls, 0)
        mouseClick(findChild(bar, "close_button"))
        compare(TestHelper.close_calls, 1)
        mouseClick(findChild(bar, "close_button"), 20, 15, Qt.RightButton)
        compare(TestHelper.close_calls, 1)
    }

    function test_hover_colours_in_both_schemes() {
        const cases = [
            { scheme: SystemTheme.ColorScheme.Dark, hover: "#595959", icon: "#cccccc" },
            { scheme: SystemTheme.ColorScheme.Light, hover: "#a6a6a6", icon: "#333333" }
        ]
        for (const c of cases) {
            TestHelper.set_system_theme(c.scheme, "transparent")
            const bar = make()
            const close = findChild(bar, "close_button")
            const minimise = findChild(bar, "minimize_button")
            mouseMove(close, 20, 15)
            same_colour(close.background_color, "#e81123")
            same_colour(findChild(close, "icon").color, "#f7f7f7")
            mouseMove(minimise, 20, 15)
            same_colour(close.background_color, "transparent")
            same_colour(findChild(close, "icon").color, c.icon)
            same_colour(minimise.background_color, c.hover)
            same_colour(findChild(minimise, "icon").color, c.icon)
            mouseMove(bar, 360, 25)
        }
    }

    function test_brand_unfolds_under_the_pointer() {
        const bar = make()
        const folded = ["piece_2", "piece_4", "piece_6"].map((name) => findChild(bar, name))
        const brand = findChild(bar, "brand")
        const narrow = brand.width
        for (const p of folded) { compare(p.width, 0); compare(p.opacity, 0) }
        mouseMove(brand, 5, brand.height / 2)
        verify(bar.brand_hovered)
        for (const p of folded) { verify(p.width > 0); compare(p.opacity, 1) }
        // Rows lay out at the next polish.
        tryVerify(() => brand.width > narrow)
        // The unfolded text still belongs to the brand.
        mouseMove(brand, narrow + 5, brand.height / 2)
        verify(bar.brand_hovered)
        mouseMove(bar, 360, bar.height - 2)
        verify(!bar.brand_hovered)
        for (const p of folded) compare(p.width, 0)
        compare(bar.height, bar.brand_height + 20)
    }
}
