pragma ComponentBehavior: Bound
import QtQuick
import Tarvo

// The slim vertical scroll bar of a page's Flickable: a 2 px thumb that widens to 6 px, and
// arrow buttons that fade in, while the pointer is over the bar. Placed along the right edge.
Item {
    id: bar

    required property Flickable flickable
    readonly property real view_height: flickable.height
    readonly property real scroll_extent: Math.max(0, flickable.contentHeight - view_height)
    // 0 at the top, -scroll_extent at the bottom.
    readonly property real viewport_y: -flickable.contentY
    readonly property real track: Math.max(0, view_height - 38)
    readonly property real target_thumb_length: scroll_extent > 0
        ? Math.min(track, Math.max(track * view_height / (scroll_extent + view_height), 16)) : 0
    // Moves to its target over the standard transition; the travel follows the length as it
    // moves, so the thumb keeps to the track while it grows or shrinks.
    property real thumb_length: target_thumb_length
    Behavior on thumb_length { enabled: Motion.enabled; MotionNumber {} }
    readonly property real thumb_travel: Math.max(0, track - thumb_length)
    readonly property real thumb_y: scroll_extent > 0
        ? 19 - viewport_y / scroll_extent * thumb_travel : 19
    readonly property bool active: touch.containsMouse || touch.pressed || up.containsMouse
                                   || down.containsMouse
    property var drag_origin: ({ extent: 0, pointer_y: 0, viewport_y: 0 })

    function set_viewport_y(y) {
        flickable.contentY = -Math.max(-scroll_extent, Math.min(0, y))
    }
    function begin_drag(pointer_y) {
        drag_origin = { extent: scroll_extent, pointer_y: pointer_y, viewport_y: viewport_y }
    }
    function drag_to(pointer_y) {
        if (thumb_travel <= 0 || scroll_extent <= 0) return
        if (Math.abs(drag_origin.extent - scroll_extent) >= 1e-6) begin_drag(pointer_y)
        set_viewport_y(drag_origin.viewport_y
                       - scroll_extent * (pointer_y - drag_origin.pointer_y) / thumb_travel)
    }
    // True when the wheel moved the view.
    function wheel_by(delta) {
        if (Math.abs(delta) < 1e-6 || scroll_extent <= 0) return false
        set_viewport_y(viewport_y + delta)
        return true
    }
    function step_up() { set_viewport_y(Math.min(viewport_y + 10, 0)) }
    function step_down() { set_viewport_y(Math.min(viewport_y - 10, 0)) }

    x: flickable.width - 15
    width: 15
    height: view_height
    visible: scroll_extent > 0

    property real thickness: active ? 6 : 2
    Behavior on thickness { enabled: Motion.enabled; MotionNumber {} }

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        radius: 10
        clip: true

        Rectangle {
            objectName: "thumb"
            x: 10.5 - bar.thickness
            y: bar.thumb_y
            width: bar.thickness
            height: bar.thumb_length
            radius: bar.thickness / 2
            color: Theme.muted
        }

        MouseArea {
            id: touch
            objectName: "bar_area"
            anchors.fill: parent
            hoverEnabled: true
            preventStealing: true
            acceptedButtons: Qt.LeftButton
            onPressed: (mouse) => bar.begin_drag(mouse.y)
            onPositionChanged: (mouse) => { if (pressed) bar.drag_to(mouse.y) }
            onWheel: (wheel) => {
                const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y / 2
                wheel.accepted = bar.wheel_by(dy)
            }
        }

        Arrow {
            id: up
            objectName: "arrow_up"
            y: 4
            onClicked: bar.step_up()
        }
        Arrow {
            id: down
            objectName: "arrow_down"
            y: bar.height - 19
            pointing_down: true
            onClicked: bar.step_down()
        }
    }

    component Arrow: MouseArea {
        id: arrow
        property bool pointing_down: false
        width: 15
        height: 15
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton
        opacity: bar.active ? 1 : 0
        Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

        property color shown_brush: containsMouse ? Theme.icon : Theme.muted
        Behavior on shown_brush { enabled: Motion.enabled; MotionColor {} }

        IconView {
            size: 15
            stroke_units: 4
            rotation: arrow.pointing_down ? 180 : 0
            icon: Icons.chevron_up
            color: arrow.shown_brush
        }
    }
}
