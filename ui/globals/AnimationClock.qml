pragma Singleton
import QtQuick
import Tarvo

// The window's one animation clock for drawings that follow time (the busy arc): whole
// milliseconds since the clock was made. It runs frames only while someone holds it, so a
// window at rest draws nothing.
QtObject {
    id: clock

    property int holders: 0
    // A double: milliseconds stay exact for far longer than the program runs.
    property real tick: 0
    readonly property real origin: Date.now()

    function hold() { holders += 1; refresh() }
    function release() { holders = Math.max(0, holders - 1) }
    function refresh() { tick = Math.max(0, Math.floor(Date.now() - origin)) }

    property FrameAnimation frames: FrameAnimation {
        running: clock.holders > 0
        onTriggered: clock.refresh()
    }
}
