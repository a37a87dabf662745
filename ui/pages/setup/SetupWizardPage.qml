import QtQuick
import Tarvo

// The setup wizard's place on the line of screens (index 1).
Item {
    property var screen_transition: ({ index: 1, position: 1, settled: true })

    x: (1 - screen_transition.position) * 10
    opacity: Math.max(0, 1 - Math.abs(1 - screen_transition.position))
    visible: opacity > 0
}
