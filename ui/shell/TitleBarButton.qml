import QtQuick
import Tarvo
import QtQuick.Shapes

// A 40 x 30 window button; corner_radius rounds its top-right corner to follow the window's.
Item {
    id: button

    property var icon: []
    property color hover_background: "transparent"
    property color hover_icon_color: Theme.icon
    property real corner_radius: 0
    readonly property bool hovered: area.containsMouse

    signal clicked()

    width: 40
    height: 30

    property color background_color: hovered ? hover_background : "transparent"
    Behavior on background_color { enabled: Motion.enabled; MotionColor {} }

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillColor: button.background_color
            startX: 0
            startY: 0
            PathLine { x: button.width - button.corner_radius; y: 0 }
            PathArc {
                x: button.width
                y: button.corner_radius
                radiusX: button.corner_radius
                radiusY: button.corner_radius
            }
            PathLine { x: button.width; y: button.height }
            PathLine { x: 0; y: button.height }
            PathLine { x: 0; y: 0 }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        onClicked: button.clicked()
    }

    IconView {
        objectName: "icon"
        x: 10
        y: 5
        size: 20
        icon: button.icon
        color: button.hovered ? button.hover_icon_color : Theme.icon
        Behavior on color { enabled: Motion.enabled; MotionColor {} }
    }
}
