import QtQuick
import Tarvo

// An on/off row: a 20 px check box and a label. A click anywhere on the row, Space or Return,
// or the accessibility action flips `checked`.
Pressable {
    id: option

    property string text: ""
    property bool checked: false
    readonly property real maximum_height: 14 + Math.max(20, Math.ceil(label.implicitHeight))

    function toggle() { checked = !checked }

    implicitWidth: Math.ceil(label.implicitWidth) + 44
    implicitHeight: 30
    opacity: enabled ? 1 : 0.5
    Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }
    onClicked: toggle()

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onPressAction: if (option.enabled) option.toggle()
    Accessible.onToggleAction: if (option.enabled) option.toggle()

    readonly property color box_fill: checked
        ? (pressed ? Theme.alpha(Theme.check_fill, 0.7)
                   : hovered ? Theme.alpha(Theme.check_fill, 0.85) : Theme.check_fill)
        : hovered ? Theme.check_hover : "transparent"
    readonly property color box_border: checked ? Theme.check_fill
                                                : hovered ? Theme.icon : Theme.muted

    Rectangle {
        objectName: "row"
        anchors.fill: parent
        color: "transparent"
        radius: 8
        border.color: Theme.accent
        border.width: option.ring_shown ? 2 : 0
        clip: true

        Rectangle {
            objectName: "box"
            x: 7
            y: 7 + (option.height - 14 - 20) / 2
            width: 20
            height: 20
            radius: 6
            border.width: 2
            border.color: option.box_border
            color: option.box_fill
            Behavior on color { enabled: Motion.enabled; MotionColor {} }

            IconView {
                objectName: "tick"
                x: 1.25
                y: 1.25
                size: 17.5
                icon: Icons.check
                color: Theme.foreground_dark
                opacity: option.checked ? 1 : 0
                Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }
            }
        }

        Text {
            id: label
            objectName: "label"
            x: 37
            width: Math.max(0, option.width - 44)
            height: option.height
            text: option.text
            font.pixelSize: 16
            color: option.shown_label
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            Accessible.ignored: true
        }
    }

    property color shown_label: Theme.foreground
    Behavior on shown_label { enabled: Motion.enabled; MotionColor {} }
}
