import QtQml

// Remembers whether its condition held at any moment, however briefly. The condition is a
// binding, evaluated at every change of what it reads, so a check that waits for the latch sees
// a state that a busy machine shows for one frame only, and a check that it never held covers
// every frame of a transition.
QtObject {
    property bool condition: false
    property bool held: false

    onConditionChanged: if (condition) held = true
    Component.onCompleted: if (condition) held = true
}
