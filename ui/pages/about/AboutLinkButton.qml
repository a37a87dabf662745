import QtQuick
import Tarvo

// One of the page's web links; it dims and takes no input while the page is not active.
PillButton {
    id: link

    property string address: ""
    readonly property bool lit: hovered || ring_shown

    padding: 10
    icon_size: 15
    // 1.25 px at 15 px; a filled mark has no outline.
    icon_stroke_units: 2
    property color shown_content: lit ? Theme.foreground : Theme.secondary
    Behavior on shown_content { enabled: Motion.enabled; MotionColor {} }
    label_color: shown_content
}
