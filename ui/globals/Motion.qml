pragma Singleton
import QtQml
import Tarvo.Globals

// The one switch and curve of every transition in the window; the switch is the system's.
QtObject {
    property bool enabled: SystemTheme.animations
    readonly property int duration: 300
    readonly property int short_duration: 150
    readonly property int reveal_duration: 500
    readonly property var curve: [0.17, 0.67, 0.54, 1.0, 1, 1]
}
