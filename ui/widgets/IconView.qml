import QtQuick
import Tarvo
import QtQuick.Shapes

// Draws an icon's paths over each other in a size x size box (24 x 24 view box). The view box
// is fitted into the box shrunk by the stroke width, so the stroke stays inside the box.
Item {
    id: view

    property var icon: []
    property color color: "transparent"
    property real size: 20
    property real stroke_units: 2
    readonly property real stroke_width: stroke_units * size / 24
    readonly property real fitted_scale: Math.max(0, size - stroke_width) / 24

    width: size
    height: size
    layer.enabled: true
    layer.samples: 4
    layer.smooth: true
    // The software renderer keeps drawing a layer's old texture when paths are added or removed
    // under it; a new layer draws the new icon.
    onIconChanged: {
        layer.enabled = false
        layer.enabled = true
    }

    Repeater {
        model: view.icon

        Shape {
            required property var modelData

            x: view.stroke_width / 2
            y: view.stroke_width / 2
            width: 24
            height: 24
            scale: view.fitted_scale
            transformOrigin: Item.TopLeft

            ShapePath {
                strokeColor: view.color
                strokeWidth: view.fitted_scale > 0 ? view.stroke_width / view.fitted_scale : 0
                fillColor: modelData.style !== 0 ? view.color : "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: modelData.data }
            }
        }
    }
}
