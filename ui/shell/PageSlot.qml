import QtQuick
import Tarvo

// Holds one page for the life of the shell and cross-fades it in and out; the page takes
// pointer input only once it is current and fully faded in.
Item {
    id: slot

    required property var modelData
    required property int index
    readonly property var entry: modelData
    property int current_page: 0
    property bool navigation_enabled: false
    property bool animated: false

    readonly property bool is_current: index === current_page
    property real offset: Math.max(-1, Math.min(1, index - current_page))
    readonly property bool settled: is_current && opacity >= 0.999
    readonly property alias page: page_loader.item

    x: offset * 10
    opacity: is_current ? 1 : 0
    visible: opacity > 0

    Behavior on offset { enabled: slot.animated; MotionNumber {} }
    Behavior on opacity { enabled: slot.animated; MotionNumber {} }

    Loader {
        id: page_loader
        anchors.fill: parent
        sourceComponent: [overview_page, settings_page, logs_page, about_page][slot.entry.page]
                         ?? null
    }

    Component { id: overview_page; OverviewPage {} }
    Component { id: settings_page; SettingsPage {} }
    Component { id: logs_page; LogsPage {} }
    Component { id: about_page; AboutPage {} }

    Binding {
        target: page_loader.item
        property: "active"
        value: slot.navigation_enabled && slot.settled
        when: page_loader.item !== null && (slot.entry.page === 1 || slot.entry.page === 3)
    }

    InputBlocker {
        objectName: "page_slot_input_blocker"
        visible: !slot.settled
    }
}
