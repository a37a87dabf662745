pragma ComponentBehavior: Bound
import QtQuick
import Tarvo

// The four tabs with the divider and the sliding selection bar. Left and Right move the
// selection (wrapping) while a tab has focus; the strip itself never takes focus.
Item {
    id: strip

    property var model: []
    property int current_page: 0
    property bool navigation_enabled: false
    property bool animated: false

    signal activated(int page)

    Accessible.role: Accessible.PageTabList

    Keys.onPressed: (event) => {
        const n = strip.model.length
        if (!strip.navigation_enabled || n === 0
                || (event.key !== Qt.Key_Left && event.key !== Qt.Key_Right)) {
            event.accepted = false
            return
        }
        event.accepted = true
        if (event.isAutoRepeat) return
        const step = event.key === Qt.Key_Right ? 1 : n - 1
        strip.activated((strip.current_page + step) % n)
    }

    Repeater {
        model: strip.model

        NavigationTab {
            selected: strip.current_page === index
            tab_focusable: selected && strip.navigation_enabled
            onClicked: {
                if (strip.navigation_enabled) strip.activated(index)
            }
        }
    }

    Rectangle {
        objectName: "divider"
        y: 38
        width: strip.width
        height: 1
        color: Theme.divider
    }

    Rectangle {
        objectName: "selection_bar"
        x: strip.current_page * 92 + 12
        y: 37
        width: 64
        height: 2
        radius: 1
        color: Theme.accent
        Behavior on x { enabled: strip.animated; MotionNumber {} }
    }
}
