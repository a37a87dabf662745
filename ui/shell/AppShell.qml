pragma ComponentBehavior: Bound
import QtQuick
import Tarvo
import Tarvo.Globals

// The main screen: navigation strip over the page host; enters from the right.
Item {
    id: shell

    property var screen_transition: ({ index: 2, position: 2, settled: true })
    readonly property var navigation_entries: [
        { label: "概览", icon: Icons.dashboard, page: 0 },
        { label: "设置", icon: Icons.gear, page: 1 },
        { label: "日志", icon: Icons.scroll_text, page: 2 },
        { label: "关于", icon: Icons.info, page: 3 }
    ]
    property int current_page: 0
    readonly property bool navigation_enabled: screen_transition.index === 2
                                               && screen_transition.settled
    // Off until the start rule has run, so that the first page is taken without a transition.
    property bool started: false
    readonly property bool animated: started && Motion.enabled
                                     && !WindowEventState.content_hidden

    x: (2 - screen_transition.position) * 10
    opacity: Math.max(0, 1 - Math.abs(2 - screen_transition.position))
    visible: opacity > 0

    Component.onCompleted: {
        if (SettingsState.status.kind === StatusKind.SavedInPart) current_page = 1
        started = true
    }

    NavigationStrip {
        id: strip
        objectName: "navigation_strip"
        y: 0
        width: shell.width
        height: 39
        model: shell.navigation_entries
        current_page: shell.current_page
        navigation_enabled: shell.navigation_enabled
        animated: shell.animated
        onActivated: (page) => { shell.current_page = page }
    }

    Item {
        id: page_area
        objectName: "page_area"
        y: 57
        width: shell.width
        height: Math.max(0, shell.height - 57)
        Accessible.role: Accessible.Pane

        Repeater {
            model: shell.navigation_entries

            PageSlot {
                width: page_area.width
                height: page_area.height
                current_page: shell.current_page
                navigation_enabled: shell.navigation_enabled
                animated: shell.animated
            }
        }
    }
}
