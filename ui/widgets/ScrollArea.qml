import QtQuick

// A vertical scroll area that the wheel, the touchpad and touch dragging scroll, while a mouse
// drag over the content does not pan it (a mouse-first window: the content holds buttons and
// selectable texts). Pair it with a SlimScrollBar.
Flickable {
    id: area

    readonly property real scroll_extent: Math.max(0, contentHeight - height)

    function scroll_to(y) { contentY = Math.max(0, Math.min(scroll_extent, y)) }

    contentWidth: width
    clip: true
    interactive: false
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick

    WheelHandler {
        target: null
        onWheel: (event) => {
            const dy = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2
            if (Math.abs(dy) < 1e-6 || area.scroll_extent <= 0) {
                event.accepted = false
                return
            }
            area.scroll_to(area.contentY - dy)
        }
    }

    DragHandler {
        id: touch_drag
        target: null
        acceptedDevices: PointerDevice.TouchScreen
        xAxis.enabled: false
        property real start_y: 0
        onActiveChanged: if (active) start_y = area.contentY
        onTranslationChanged: if (active) area.scroll_to(start_y - translation.y)
    }
}
