import QtQuick
import Tarvo

// One of the page's two views: a column that scrolls with its own slim bar, 15 px narrower
// than the view to leave the bar its strip.
Item {
    id: view

    default property alias content: column.data
    readonly property alias flickable: flickable
    readonly property alias column: column
    readonly property alias scroll_bar: scroll_bar

    visible: opacity > 0

    Flickable {
        id: flickable
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: column
            width: view.width - 15
            spacing: 15
        }
    }

    SlimScrollBar {
        id: scroll_bar
        flickable: flickable
    }
}
