import QtQuick
import Tarvo
import Tarvo.Globals

// A button-like element: a click first takes keyboard focus and then activates, Tab reaches
// it, and Space or Return activate it. Content placed inside is drawn over the touch area.
Item {
    id: pressable

    // A disabled item's touch area still reports the pointer; a dimmed control shows no hover.
    readonly property bool hovered: enabled && touch.containsMouse
    readonly property bool pressed: touch.pressed
    // Where the host draws its focus ring or focus border.
    readonly property bool ring_shown: activeFocus && enabled && WindowEventState.focus_visible

    signal clicked()

    activeFocusOnTab: enabled
    Keys.onPressed: (event) => KeyActivation.handle(event, pressable.clicked)
    // A scroll view does not follow the focus by itself.
    onActiveFocusChanged: if (activeFocus) ViewScroll.bring_into_view(pressable)

    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: {
            pressable.forceActiveFocus(Qt.MouseFocusReason)
            pressable.clicked()
        }
    }
}
