import QtQuick
import Tarvo

// One piece of the product name; a folded piece narrows to nothing from its right end.
Item {
    id: piece

    property alias text: label.text
    property bool folded: false

    width: folded ? 0 : label.implicitWidth
    height: label.implicitHeight
    opacity: folded ? 0 : 1
    clip: true

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Behavior on width { enabled: Motion.enabled; MotionNumber {} }
    Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

    Text {
        id: label
        font.pixelSize: 18
        font.weight: Font.DemiBold
        color: Theme.icon
        wrapMode: Text.NoWrap
        Accessible.ignored: true
        Behavior on color { enabled: Motion.enabled; MotionColor {} }
    }
}
