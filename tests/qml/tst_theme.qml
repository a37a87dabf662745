import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "Theme"
    width: 720
    height: 480
    when: windowShown

    Component {
        id: content_component
        WindowContent { width: 720; height: 480 }
    }

    function initTestCase() {
        TestHelper.install(WindowFrame)
        TestHelper.attach_shell(test)
    }

    function init() {
        Motion.enabled = false
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Unknown, "transparent")
    }

    function same_colour(actual, expected, what) {
        verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected)
    }

    // Light value, dark value; one value for a constant.
    readonly property var palette: ({
        primary: ["#2C6ED1"], check_fill: ["#0C8CE9"],
        error: ["#B23846", "#F2A0A9"], accent: ["#3478DF", "#82B1F8"],
        foreground: ["#080808", "#F7F7F7"], foreground_dark: ["#F7F7F7"],
        foreground_light: ["#080808"], icon: ["#333333", "#CCCCCC"], icon_dark: ["#CCCCCC"],
        icon_light: ["#333333"], secondary: ["#595959", "#A6A6A6"], secondary_dark: ["#A6A6A6"],
        secondary_light: ["#595959"], muted: ["#808080", "#808080"], muted_dark: ["#808080"],
        muted_light: ["#808080"], button_hover: ["#A6A6A6", "#595959"],
        button_hover_dark: ["#595959"], button_hover_light: ["#A6A6A6"],
        check_hover: ["#D6D6D6", "#292929"], check_hover_dark: ["#292929"],
        check_hover_light: ["#D6D6D6"], window_background: ["#DEDEDE", "#212121"],
        window_background_translucent: ["#F2DEDEDE", "#F2212121"],
        window_background_dark: ["#212121"], window_background_light: ["#DEDEDE"],
        online: ["#00FF80"], divider: ["#D6D6D6", "#404040"],
        control_fill: ["#F3F3F3", "#292929"], danger: ["#FF1940"],
        success: ["#237A5B", "#7BD6B0"], warning: ["#94601E", "#EBC180"],
        close_hover: ["#E81123"], amber: ["#FFAA00"]
    })

    function test_every_colour_in_every_scheme() {
        compare(Object.keys(palette).length, 34)
        for (const scheme of [SystemTheme.ColorScheme.Unknown, SystemTheme.ColorScheme.Dark,
                             SystemTheme.ColorScheme.Light]) {
            TestHelper.set_system_theme(scheme, "transparent")
            compare(Theme.color_scheme, scheme)
            for (const name in palette) {
                const pair = palette[name]
                const expected = pair.length === 1 ? pair[0] : (scheme === SystemTheme.ColorScheme.Light ? pair[0] : pair[1])
                same_colour(Theme[name], expected, name + " in scheme " + scheme)
            }
        }
    }

    function test_alpha_scaling_rounds_half_down() {
        const cases = [[0.95, 242], [0.88, 224], [0.85, 217], [0.7, 178]]
        for (const [f, a] of cases) {
            compare(Math.round(Theme.alpha(Qt.color("#3478DF"), f).a * 255), a, "factor " + f)
        }
    }

    function test_accent_is_the_system_hue_at_the_palettes_lightness() {
        // Scheme, reported accent, expected; each channel may be one off.
        const [unknown, dark, light] = [SystemTheme.ColorScheme.Unknown,
                                        SystemTheme.ColorScheme.Dark, SystemTheme.ColorScheme.Light]
        const cases = [
            [light, "transparent", "#005FB8"], [dark, "transparent", "#60CDFF"],
            [unknown, "transparent", "#005FB8"],
            [light, "#0078D4", "#0060BA"], [dark, "#0078D4", "#65C4FF"],
            [light, "#808080", "#616161"], [dark, "#808080", "#BFBFBF"],
            [light, "#107C10", "#027604"], [dark, "#E81123", "#FF7169"]
        ]
        for (const [scheme, reported, expected] of cases) {
            TestHelper.set_system_theme(scheme, reported)
            const got = SystemTheme.accent_color
            const want = Qt.color(expected)
            const off = (a, b) => Math.abs(a - b) * 255
            const close = off(got.r, want.r) < 1.5 && off(got.g, want.g) < 1.5
                          && off(got.b, want.b) < 1.5
            verify(close, reported + " in " + scheme + " gave " + got + ", not " + expected)
            compare(SystemTheme.dark, scheme === SystemTheme.ColorScheme.Dark)
        }
    }

    function test_window_background_follows_the_scheme_with_a_fade() {
        const c = createTemporaryObject(content_component, test.Window.window.contentItem)
        const background = c.children[0]
        same_colour(background.color, "#F2212121", "unknown scheme")
        Motion.enabled = true
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Light, "transparent")
        verify(!Qt.colorEqual(background.color, "#F2DEDEDE"), "no fade")
        tryVerify(() => Qt.colorEqual(background.color, "#F2DEDEDE"), 1000)
    }

    function test_frame_colours_with_unknown_and_light_schemes() {
        const c = createTemporaryObject(content_component, test.Window.window.contentItem)
        const left = findChild(c, "resize_left")
        same_colour(left.indicator_color, "#A6A6A6", "unknown")
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Light, "transparent")
        same_colour(left.indicator_color, "#595959", "light")
    }

    function test_announced_change_is_read_again() {
        TestHelper.change_system_theme_unannounced(SystemTheme.ColorScheme.Light, "transparent")
        compare(Theme.color_scheme, SystemTheme.ColorScheme.Unknown)
        TestHelper.announce_theme_change(test)
        compare(Theme.color_scheme, SystemTheme.ColorScheme.Light)
        same_colour(Theme.foreground, "#080808", "light foreground")
    }
}
