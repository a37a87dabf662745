import QtQuick
import QtQuick.Shapes

// Draws an icon's paths over each other in a size x size box (24 x 24 view box).
Item {
    id: view

    property var icon: []
    property color color: "transparent"
    property real size: 20
    property real stroke_units: 2

    width: size
    height: size
    layer.enabled: true
    layer.samples: 4
    layer.smooth: true

    Repeater {
        model: view.icon

        Shape {
            required property var modelData

            width: 24
            height: 24
            scale: view.size / 24
            transformOrigin: Item.TopLeft

            ShapePath {
                strokeColor: view.color
                strokeWidth: view.stroke_units
                fillColor: modelData.style !== 0 ? view.color : "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: modelData.data }
            }
        }
    }
}
