import QtQuick
import Tarvo

// A small button that shows one centred icon: clear at rest, a faint fill under the pointer,
// half opacity while disabled and the foreground focus ring 3 px inside.
Pressable {
    id: button

    property var icon: []
    property real icon_size: 15
    // The share of the hover colour that shows under the pointer.
    property real hover_alpha: 0.35

    opacity: enabled ? 1 : 0.5
    Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

    Accessible.role: Accessible.Button

    property color shown_fill: hovered ? Theme.alpha(Theme.button_hover, hover_alpha)
                                       : "transparent"
    property color shown_icon: Theme.icon
    Behavior on shown_fill { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_icon { enabled: Motion.enabled; MotionColor {} }

    Rectangle {
        objectName: "fill"
        anchors.fill: parent
        radius: 6
        color: button.shown_fill

        IconView {
            objectName: "icon"
            x: (button.width - size) / 2
            y: (button.height - size) / 2
            size: button.icon_size
            icon: button.icon
            color: button.shown_icon
        }
    }

    FocusRing {
        objectName: "focus_ring"
        x: 3
        y: 3
        width: button.width - 6
        height: button.height - 6
        border.color: Theme.foreground
        visible: button.ring_shown
    }
}
