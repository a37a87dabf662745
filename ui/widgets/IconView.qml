pragma ComponentBehavior: Bound
import QtQuick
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
    // A width of 0 means no outline; both renderers would draw a 1 px line for it.
    readonly property bool stroked: stroke_width > 0
    // The software renderer's shapes ignore the clipping of their parents and vanish inside a
    // layer above a scale factor of 1; there the paths are painted into an image instead.
    readonly property bool painted: GraphicsInfo.api === GraphicsInfo.Software

    width: size
    height: size
    layer.enabled: !painted
    layer.samples: 4
    layer.smooth: true

    Repeater {
        model: view.painted ? [] : view.icon

        Shape {
            id: shape
            required property var modelData

            x: view.stroke_width / 2
            y: view.stroke_width / 2
            width: 24
            height: 24
            scale: view.fitted_scale
            transformOrigin: Item.TopLeft

            ShapePath {
                strokeColor: view.color
                strokeWidth: view.stroked && view.fitted_scale > 0
                             ? view.stroke_width / view.fitted_scale : -1
                fillColor: shape.modelData.style !== 0 ? view.color : "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: shape.modelData.data }
            }
        }
    }

    // A canvas of its own rather than a loaded one: a component bound to this file cannot be
    // made by a Loader, which left every icon empty.
    Canvas {
        anchors.fill: parent
        visible: view.painted
        readonly property var paths: view.painted ? view.icon : []
        readonly property color tint: view.color
        readonly property real scale_factor: view.fitted_scale
        onPathsChanged: requestPaint()
        onTintChanged: requestPaint()
        onScale_factorChanged: requestPaint()
        onAvailableChanged: if (available) requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (scale_factor <= 0) return
            ctx.translate(view.stroke_width / 2, view.stroke_width / 2)
            ctx.scale(scale_factor, scale_factor)
            ctx.lineWidth = view.stroke_width / scale_factor
            ctx.lineCap = "round"
            ctx.lineJoin = "round"
            ctx.strokeStyle = tint
            ctx.fillStyle = tint
            for (const part of paths) {
                ctx.beginPath()
                ctx.path = part.data
                if (part.style !== 0) ctx.fill()
                if (view.stroked) ctx.stroke()
            }
        }
    }
}
