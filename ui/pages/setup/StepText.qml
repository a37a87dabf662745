import QtQuick
import Tarvo

// A text of a wizard step: a heading, an explanation in the secondary colour, or a directory
// that breaks at any character. Plain text, since a directory's name may look like markup.
Text {
    id: step_text

    property bool secondary: false
    property bool breaks_anywhere: false

    textFormat: Text.PlainText
    font.pixelSize: 14
    color: shown_color
    verticalAlignment: Text.AlignVCenter
    wrapMode: breaks_anywhere ? Text.WrapAnywhere : Text.WordWrap

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    property color shown_color: secondary ? Theme.secondary : Theme.foreground
    Behavior on shown_color { enabled: Motion.enabled; MotionColor {} }
}
