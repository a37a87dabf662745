import QtQuick
import QtTest
import Tarvo.Globals

TestCase {
    name: "Watchers"

    function initTestCase() {
        TestHelper.install(WindowFrame)
        TestHelper.reset_counts()
    }

    function test_connection_status_reaches_app_state() {
        // Each step: published (state, checking), then what AppState shows and the count of
        // update checks, one more at every change into Online.
        const steps = [
            [AppState.ConnectionState.Offline, false, 0],
            [AppState.ConnectionState.Online, false, 1],
            [AppState.ConnectionState.Online, true, 1],
            [AppState.ConnectionState.Online, false, 1],
            [AppState.ConnectionState.Connecting, true, 1],
            [AppState.ConnectionState.Online, false, 2],
            [AppState.ConnectionState.Unconfirmed, false, 2],
            [AppState.ConnectionState.Offline, false, 2],
            [AppState.ConnectionState.Online, false, 3]
        ]
        for (const [state, checking, checks] of steps) {
            TestHelper.publish_connection(state, checking)
            tryCompare(AppState, "connection_status", state, 1000)
            tryCompare(AppState, "checking", checking, 1000)
            compare(TestHelper.update_checks, checks, "after " + state + "/" + checking)
        }
    }
}
