import QtQuick
import Tarvo
import QtQuick.Layouts

// A 20 px icon followed by a 16 px text in one colour; it never stretches vertically.
Item {
    id: caption

    property var icon: []
    property string text: ""
    property real gap: 5
    property bool wraps: false
    property color tint: Theme.foreground

    implicitWidth: 20 + gap + label.implicitWidth
    implicitHeight: Math.max(20, label.height)
    Layout.minimumWidth: wraps ? 20 + gap : implicitWidth
    Layout.minimumHeight: implicitHeight
    Layout.maximumHeight: implicitHeight

    property color shown_tint: tint
    Behavior on shown_tint { enabled: Motion.enabled; MotionColor {} }

    IconView {
        anchors.verticalCenter: parent.verticalCenter
        icon: caption.icon
        size: 20
        color: caption.shown_tint
    }

    Text {
        id: label
        objectName: "caption_text"
        x: 20 + caption.gap
        anchors.verticalCenter: parent.verticalCenter
        width: caption.wraps ? Math.max(0, caption.width - x) : implicitWidth
        text: caption.text
        font.pixelSize: 16
        color: caption.shown_tint
        verticalAlignment: Text.AlignVCenter
        wrapMode: caption.wraps ? Text.WordWrap : Text.NoWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
