pragma Singleton
import QtQml

// The keyboard activation of every button-like element: Space and Return act once per press
// (the repeats of a held key are swallowed), any other key travels on to the parents.
QtObject {
    function handle(event, activate) {
        if (event.key !== Qt.Key_Space && event.key !== Qt.Key_Return
                && event.key !== Qt.Key_Enter) {
            event.accepted = false
            return
        }
        event.accepted = true
        if (!event.isAutoRepeat) activate()
    }
}
