import QtQuick
import Tarvo

// The about page's 30 px rounded button: an optional icon and a 14 px label between equal
// paddings. Plain buttons show a faint face while hovered; the filled one is blue.
Pressable {
    id: button

    property string text: ""
    property var icon: []
    property real icon_size: 15
    property real icon_stroke_units: 2
    property real padding: 10
    property bool filled: false
    property color label_color: Theme.foreground
    property color icon_color: label_color
    property color ring_color: filled ? Theme.foreground_dark : Theme.accent

    readonly property bool has_icon: icon.length > 0
    readonly property real content_width: (has_icon ? icon_size + 5 : 0) + Math.ceil(label.implicitWidth)

    implicitWidth: 2 * padding + content_width
    implicitHeight: 30
    height: 30

    opacity: enabled ? 1 : 0.5
    Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.clicked()

    property color shown_face: filled ? (hovered ? Theme.alpha(Theme.primary, 0.88) : Theme.primary)
                                      : (hovered ? Theme.control_fill : Theme.alpha(Theme.control_fill, 0))
    Behavior on shown_face { enabled: Motion.enabled; MotionColor {} }

    Rectangle {
        objectName: "face"
        anchors.fill: parent
        radius: 18
        color: button.shown_face
        border.width: button.filled ? 1 : 0
        border.color: Theme.primary
        clip: true

        Row {
            id: content
            // Centred while there is room, else from the left padding on.
            x: Math.max(button.padding, (button.width - button.content_width) / 2)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 5

            IconView {
                objectName: "button_icon"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.has_icon
                icon: button.icon
                size: button.icon_size
                stroke_units: button.icon_stroke_units
                color: button.icon_color
            }
            Text {
                id: label
                objectName: "button_label"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(Math.ceil(implicitWidth), Math.max(0, button.width - 2 * button.padding
                                                                      - (button.has_icon ? button.icon_size + 5 : 0)))
                text: button.text
                font.pixelSize: 14
                font.weight: 400
                color: button.label_color
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideNone
                clip: true
                Accessible.ignored: true
            }
        }
    }

    FocusRing {
        objectName: "focus_ring"
        x: 3
        y: 3
        width: button.width - 6
        height: 24
        radius: 15
        border.color: button.ring_color
        visible: button.ring_shown
    }
}
