import QtQuick
import Tarvo
import Tarvo.Globals
import QtQuick.Shapes

// A resize handle with the indicator that fades in while it is hovered.
Item {
    id: group

    property int edge: WindowFrame.ResizeEdge.Top
    readonly property bool horizontal_bar: edge === WindowFrame.ResizeEdge.Top
                                           || edge === WindowFrame.ResizeEdge.Bottom
    readonly property bool vertical_bar: edge === WindowFrame.ResizeEdge.Right
                                         || edge === WindowFrame.ResizeEdge.Left
    readonly property alias handle: handle

    opacity: handle.containsMouse ? 1 : 0
    Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

    property color indicator_color: Theme.secondary
    Behavior on indicator_color { enabled: Motion.enabled; MotionColor {} }

    ResizeHandle {
        id: handle
        anchors.fill: parent
        edge: group.edge
    }

    Shape {
        objectName: "indicator"
        visible: group.horizontal_bar
        x: Math.max(0, group.width - 15) / 2
        y: group.edge === WindowFrame.ResizeEdge.Top ? 1 : 11
        width: 15
        height: 3
        ShapePath {
            strokeColor: group.indicator_color
            strokeWidth: 3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: 1.5
            startY: 1.5
            PathLine { x: 13.5; y: 1.5 }
        }
    }

    Shape {
        objectName: "indicator"
        visible: group.vertical_bar
        x: group.edge === WindowFrame.ResizeEdge.Left ? 1 : 11
        y: Math.max(0, group.height - 15) / 2
        width: 3
        height: 15
        ShapePath {
            strokeColor: group.indicator_color
            strokeWidth: 3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            startX: 1.5
            startY: 1.5
            PathLine { x: 1.5; y: 13.5 }
        }
    }

    Shape {
        objectName: "indicator"
        visible: !group.horizontal_bar && !group.vertical_bar
        width: 15
        height: 15
        rotation: {
            switch (group.edge) {
            case WindowFrame.ResizeEdge.TopLeft: return 90
            case WindowFrame.ResizeEdge.TopRight: return 180
            case WindowFrame.ResizeEdge.BottomRight: return 270
            default: return 0
            }
        }
        ShapePath {
            strokeColor: group.indicator_color
            strokeWidth: 3
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: "M 13.5 13.5 L 11.5 13.5 C 5.98 13.5 1.5 9.02 1.5 3.5 L 1.5 1.5" }
        }
    }
}
