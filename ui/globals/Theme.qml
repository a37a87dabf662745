pragma Singleton
import QtQuick
import Tarvo.Globals

// The palette: a pair takes its light value only while the scheme is Light.
QtObject {
    readonly property color primary: "#2C6ED1"
    readonly property color check_fill: "#0C8CE9"
    readonly property int color_scheme: SystemTheme.color_scheme
    readonly property color error: pick("#B23846", "#F2A0A9")
    readonly property color accent: pick("#3478DF", "#82B1F8")
    readonly property color foreground: pick(foreground_light, foreground_dark)
    readonly property color foreground_dark: "#F7F7F7"
    readonly property color foreground_light: "#080808"
    readonly property color icon: pick(icon_light, icon_dark)
    readonly property color icon_dark: "#CCCCCC"
    readonly property color icon_light: "#333333"
    readonly property color secondary: pick(secondary_light, secondary_dark)
    readonly property color secondary_dark: "#A6A6A6"
    readonly property color secondary_light: "#595959"
    readonly property color muted: pick(muted_light, muted_dark)
    readonly property color muted_dark: "#808080"
    readonly property color muted_light: "#808080"
    readonly property color button_hover: pick(button_hover_light, button_hover_dark)
    readonly property color button_hover_dark: "#595959"
    readonly property color button_hover_light: "#A6A6A6"
    readonly property color check_hover: pick(check_hover_light, check_hover_dark)
    readonly property color check_hover_dark: "#292929"
    readonly property color check_hover_light: "#D6D6D6"
    readonly property color window_background: pick(window_background_light, window_background_dark)
    readonly property color window_background_translucent: alpha(window_background, 0.95)
    readonly property color window_background_dark: "#212121"
    readonly property color window_background_light: "#DEDEDE"
    readonly property color online: "#00FF80"
    readonly property color divider: pick("#D6D6D6", "#404040")
    readonly property color control_fill: pick("#F3F3F3", "#292929")
    readonly property color danger: "#FF1940"
    readonly property color success: pick("#237A5B", "#7BD6B0")
    readonly property color warning: pick("#94601E", "#EBC180")
    readonly property color close_hover: "#E81123"
    readonly property color amber: "#FFAA00"

    function pick(light, dark) {
        return color_scheme === SystemTheme.ColorScheme.Light ? light : dark
    }

    // Alpha times f on the 0-255 scale; exactly one half rounds down.
    function alpha(c, f) {
        const a8 = Math.ceil(c.a * 255 * f - 0.5)
        return Qt.rgba(c.r, c.g, c.b, a8 / 255)
    }
}
