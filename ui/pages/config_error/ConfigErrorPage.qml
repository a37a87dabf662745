import QtQuick

// The configuration-error page's place on the line of screens (index 0).
Item {
    property var screen_transition: ({ index: 0, position: 0, settled: true })

    x: (0 - screen_transition.position) * 10
    opacity: Math.max(0, 1 - Math.abs(0 - screen_transition.position))
    visible: opacity > 0
}
