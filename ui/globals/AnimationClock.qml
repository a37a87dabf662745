pragma Singleton
import QtQuick
import Tarvo.Globals

// The window's one animation clock for drawings that follow time (the busy arc): whole
// milliseconds of the steady clock, which a change of the system time does not move. It runs
// frames only while one of its users says it is in use, so a window at rest draws nothing.
// Whether it runs is a binding over the users' own `clock_in_use`, so no order of creation,
// change or destruction can leave it running.
QtObject {
    id: clock

    property var users: []
    readonly property bool running: users.some((user) => user.clock_in_use)
    // A double: milliseconds stay exact for far longer than the program runs.
    property real tick: 0

    function attach(user) {
        if (users.indexOf(user) < 0) users = users.concat([user])
    }
    function detach(user) { users = users.filter((u) => u !== user) }
    function refresh() { tick = SteadyClock.elapsed_ms() }

    // A drawing that starts spinning continues from the clock's phase now, not from its last run.
    onRunningChanged: if (running) refresh()

    property FrameAnimation frames: FrameAnimation {
        running: clock.running
        onTriggered: clock.refresh()
    }
}
