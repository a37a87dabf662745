import QtQuick
import Tarvo
import QtQuick.Shapes

// A status dot that turns into a rotating arc while `indeterminate`; the faces cross-fade.
// The arc follows the shared animation clock only while it is shown or fading out, in a window
// that is shown: the clock's frames would otherwise wake a program waiting in the tray.
Item {
    id: spinner

    property real size: 20
    property color brush: "transparent"
    property bool indeterminate: false

    readonly property bool clock_in_use: (indeterminate || arc_layer.opacity > 0)
                                         && Window.visibility !== Window.Hidden
    readonly property real tick: clock_in_use ? AnimationClock.tick : 0
    readonly property var arc: arc_at(tick)

    property color shown_brush: brush
    Behavior on shown_brush { enabled: Motion.enabled; MotionColor {} }

    function smoothstep(x) { return (3 - 2 * x) * x * x }
    function clamp01(x) { return Math.max(0, Math.min(1, x)) }
    // Remainders are taken on the double tick itself, so the arc keeps its pace after days.
    function remainder(t, period) {
        const r = t % period
        return r < 0 ? r + period : r
    }
    // { length: the drawn part of the circle, rotation: degrees clockwise } at a tick.
    function arc_at(t) {
        const c = remainder(t, 5600) / 1400
        const k = Math.floor(c)
        const f = c - k
        const head = smoothstep(clamp01(2 * f))
        const tail = smoothstep(clamp01(2 * f - 1))
        const s = remainder(t, 2000) / 2000
        return { length: (head - tail) * 0.75 + 1 / 12, rotation: ((tail + k) * 0.75 + s) * 360 }
    }

    Component.onCompleted: AnimationClock.attach(spinner)
    Component.onDestruction: AnimationClock.detach(spinner)

    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        objectName: "dot"
        anchors.fill: parent
        radius: spinner.size / 2
        color: spinner.shown_brush
        opacity: spinner.indeterminate ? 0 : 1
        Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }
    }

    Item {
        id: arc_layer
        objectName: "arc_layer"
        x: (spinner.size - 20) / 2
        y: (spinner.size - 20) / 2
        width: 20
        height: 20
        opacity: spinner.indeterminate ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

        Shape {
            anchors.fill: parent
            rotation: spinner.arc.rotation
            scale: spinner.size / 20
            antialiasing: true
            // As in the icon view: only the GPU renderers need (and can draw) the layer.
            layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
            layer.samples: 4

            ShapePath {
                strokeColor: spinner.shown_brush
                strokeWidth: 3
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathAngleArc {
                    centerX: 10
                    centerY: 10
                    radiusX: 8.5
                    radiusY: 8.5
                    startAngle: -90
                    sweepAngle: spinner.arc.length * 360
                }
            }
        }
    }
}
