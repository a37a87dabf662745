import QtQuick
import Tarvo

// The window's push button: an optional icon and label in a rounded frame, primary (filled
// blue) or secondary (faint grey with an outline).
Pressable {
    id: button

    property string text: ""
    property var icon: []
    property bool primary: false
    property color border_color: primary ? Theme.primary : Theme.secondary

    readonly property color content_color: primary ? Theme.foreground_dark : Theme.secondary
    readonly property color label_color: primary ? Theme.foreground_dark : Theme.foreground
    readonly property bool has_icon: icon.length > 0
    readonly property bool has_label: text !== ""

    // From the label's natural width, never from the laid-out row: the label's own width
    // follows the button's, so the row would feed the button's width back into itself.
    implicitWidth: 24 + (has_icon ? 20 : 0) + (has_icon && has_label ? 5 : 0)
                   + (has_label ? Math.ceil(label.implicitWidth) : 0)
    implicitHeight: has_icon ? Math.max(20, label.implicitHeight) + 10
                             : Math.max(38, label.implicitHeight + 10)

    opacity: enabled ? 1 : 0.5
    Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.enabled) button.clicked()

    property color shown_fill: primary ? (hovered ? Theme.alpha(Theme.primary, 0.88) : Theme.primary)
                                       : Theme.alpha(Theme.secondary, hovered ? 0.18 : 0.06)
    property color shown_content: content_color
    property color shown_label: label_color
    Behavior on shown_fill { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_content { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_label { enabled: Motion.enabled; MotionColor {} }

    Rectangle {
        objectName: "frame"
        anchors.fill: parent
        radius: 6
        color: button.shown_fill
        border.width: 1
        border.color: button.border_color
        clip: true

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 5

            IconView {
                objectName: "button_icon"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.has_icon
                icon: button.icon
                size: 20
                color: button.shown_content
            }
            Text {
                id: label
                objectName: "button_label"
                anchors.verticalCenter: parent.verticalCenter
                visible: button.has_label
                width: Math.min(Math.ceil(implicitWidth),
                                Math.max(0, button.width - 24 - (button.has_icon ? 25 : 0)))
                text: button.text
                font.pixelSize: 16
                color: button.shown_label
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
                Accessible.ignored: true
            }
        }
    }

    FocusRing {
        objectName: "focus_ring"
        x: 3
        y: 3
        width: button.width - 6
        height: button.height - 6
        border.color: button.primary ? Theme.foreground_dark : Theme.foreground
        visible: button.ring_shown
    }
}
