import QtQuick
import Tarvo
import Tarvo.Globals

// A message line in the colour of its level: the level's icon, then the text (by default the
// level's label), wrapped at any character. The text is often an error from outside and is shown
// as plain text, never read as markup.
Item {
    id: level_text

    property int level: LogList.Level.Info
    property string text: style.label
    property real font_size: 14
    property int font_weight: 600
    property int accessible_role: Accessible.StaticText

    readonly property real line_height: font_size * 1.25
    readonly property var style: level === LogList.Level.Warn
        ? { label: "WARN", icon: Icons.warning_triangle, color: Theme.warning }
        : level === LogList.Level.Error ? { label: "ERROR", icon: Icons.circle_x, color: Theme.error }
        : { label: "INFO", icon: Icons.info, color: Theme.secondary }

    implicitWidth: line_height + 5 + label.implicitWidth
    implicitHeight: Math.max(line_height, label.height)

    Accessible.role: accessible_role
    Accessible.name: text

    property color shown_color: style.color
    Behavior on shown_color { enabled: Motion.enabled; MotionColor {} }

    IconView {
        objectName: "level_icon"
        anchors.verticalCenter: parent.verticalCenter
        icon: level_text.style.icon
        size: level_text.line_height
        color: level_text.shown_color
    }

    Text {
        id: label
        objectName: "level_label"
        x: level_text.line_height + 5
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, level_text.width - x)
        text: level_text.text
        textFormat: Text.PlainText
        font.pixelSize: level_text.font_size
        font.weight: level_text.font_weight
        color: level_text.shown_color
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WrapAnywhere
        Accessible.ignored: true
    }
}
