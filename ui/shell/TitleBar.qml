import QtQuick
import Tarvo
import Tarvo.Globals

// The drawn title bar: the brand, which unfolds to the full name under the pointer, and the
// window buttons. Its empty parts let presses through to the move area and resize strips.
Item {
    id: bar

    readonly property bool brand_hovered: brand_area.containsMouse
    readonly property real brand_height: Math.max(22.5, piece_1.height, piece_2.height,
                                                   piece_3.height, piece_4.height,
                                                   piece_5.height, piece_6.height)

    height: brand_height + 20

    Item {
        id: brand
        objectName: "brand"
        x: 10
        y: 10 + Math.max(0, bar.height - 20 - bar.brand_height) / 2
        width: brand_row.width
        height: bar.brand_height

        Row {
            id: brand_row

            IconView {
                objectName: "logo"
                y: (bar.brand_height - height) / 2
                icon: Icons.arrow_up_down
                size: 22.5
                stroke_units: 3
                color: Theme.icon
                Behavior on color { enabled: Motion.enabled; MotionColor {} }
            }
            Item { width: 5; height: 1 }
            TitlePiece { id: piece_1; objectName: "piece_1"; text: "Varsa"; y: (bar.brand_height - height) / 2 }
            TitlePiece { id: piece_2; objectName: "piece_2"; text: " "; folded: !bar.brand_hovered; y: (bar.brand_height - height) / 2 }
            TitlePiece { id: piece_3; objectName: "piece_3"; text: "N"; y: (bar.brand_height - height) / 2 }
            TitlePiece { id: piece_4; objectName: "piece_4"; text: "et "; folded: !bar.brand_hovered; y: (bar.brand_height - height) / 2 }
            TitlePiece { id: piece_5; objectName: "piece_5"; text: "C"; y: (bar.brand_height - height) / 2 }
            TitlePiece { id: piece_6; objectName: "piece_6"; text: "lient"; folded: !bar.brand_hovered; y: (bar.brand_height - height) / 2 }
        }

        MouseArea {
            id: brand_area
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton
        }
    }

    Row {
        id: buttons
        objectName: "window_buttons"
        anchors.right: parent.right
        height: bar.height

        TitleBarButton {
            objectName: "minimize_button"
            icon: Icons.minus
            hover_background: Theme.button_hover
            onClicked: WindowEventState.minimized = true
        }
        Loader {
            objectName: "restore_slot"
            active: WindowEventState.maximized
            // An unloaded Loader keeps its last size; hidden, the row leaves no gap.
            visible: active
            sourceComponent: Component { TitleBarRestoreButton {} }
        }
        TitleBarButton {
            objectName: "close_button"
            icon: Icons.close
            hover_background: Theme.close_hover
            hover_icon_color: Theme.foreground_dark
            corner_radius: 10
            onClicked: WindowFrame.close_requested()
        }
    }
}
