import QtQuick
import Tarvo

// A section's heading: its 20 px icon, then the title.
Item {
    id: heading

    property string text: ""
    property var icon: []

    implicitWidth: 25 + title.implicitWidth
    implicitHeight: Math.max(20, title.implicitHeight)

    property color shown_color: Theme.foreground
    Behavior on shown_color { enabled: Motion.enabled; MotionColor {} }

    IconView {
        anchors.verticalCenter: parent.verticalCenter
        size: 20
        icon: heading.icon
        color: heading.shown_color
    }

    Text {
        id: title
        objectName: "section_title"
        x: 25
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, Math.max(0, heading.width - 25))
        text: heading.text
        font.pixelSize: 20
        font.weight: 600
        color: heading.shown_color
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
