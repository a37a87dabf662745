import QtQuick
import Tarvo
import Tarvo.Globals

TitleBarButton {
    icon: Icons.shrink
    hover_background: Theme.button_hover
    onClicked: WindowEventState.maximized = false
}
