import QtQuick
import Tarvo

// The update panel's unfilled button: its label follows the text colour, its icon the grey.
PillButton {
    padding: 12
    icon_size: 17.5
    // 35/24 px at 17.5 px.
    icon_stroke_units: 2
    property color shown_label: Theme.foreground
    property color shown_icon: Theme.secondary
    Behavior on shown_label { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_icon { enabled: Motion.enabled; MotionColor {} }
    label_color: shown_label
    icon_color: shown_icon
}
