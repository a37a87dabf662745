import QtQuick
import Tarvo
import Tarvo.Globals

// One tab: activated by a click, Space or Return on press (not auto-repeat), or the
// accessibility press action; the strip decides what activation does.
Item {
    id: tab

    required property var modelData
    required property int index
    readonly property var entry: modelData
    property bool selected: false
    property bool tab_focusable: false
    readonly property color content_color: selected ? Theme.foreground : Theme.secondary

    signal clicked()

    x: 92 * index
    width: 88
    height: 36
    // Qt refuses to clear the flag on the focused item, so it is cleared once focus has moved.
    activeFocusOnTab: tab_focusable || activeFocus

    Accessible.role: Accessible.PageTab
    Accessible.name: entry.label
    Accessible.selectable: true
    Accessible.selected: selected
    Accessible.onPressAction: tab.clicked()

    onTab_focusableChanged: {
        if (tab_focusable) forceActiveFocus()
    }
    Component.onCompleted: {
        if (tab_focusable) forceActiveFocus()
    }

    Keys.onPressed: (event) => KeyActivation.handle(event, tab.clicked)

    property color shown_color: content_color
    Behavior on shown_color { enabled: Motion.enabled; MotionColor {} }

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: 6
        color: area.containsMouse ? Theme.control_fill : "transparent"
        Behavior on color { enabled: Motion.enabled; MotionColor {} }
    }

    Row {
        anchors.centerIn: parent
        spacing: 5

        IconView {
            objectName: "tab_icon"
            anchors.verticalCenter: parent.verticalCenter
            visible: tab.entry.icon.length > 0
            icon: tab.entry.icon
            size: 20
            color: tab.shown_color
        }
        Text {
            objectName: "tab_label"
            anchors.verticalCenter: parent.verticalCenter
            visible: tab.entry.label !== ""
            text: tab.entry.label
            font.pixelSize: 16
            color: tab.shown_color
            Accessible.ignored: true
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: {
            tab.forceActiveFocus()
            tab.clicked()
        }
    }

    FocusRing {
        objectName: "focus_ring"
        x: 3
        y: 3
        width: 82
        height: 30
        border.color: Theme.accent
        visible: tab.activeFocus && WindowEventState.focus_visible
    }
}
