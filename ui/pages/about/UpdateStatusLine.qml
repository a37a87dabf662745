import QtQuick
import Tarvo
import Tarvo.Globals

// What the update is doing, with a small spinner while it waits without a figure. Centred
// while it fits; otherwise it starts at the left and the text wraps beside the spinner.
Item {
    id: line

    property string text: ""
    readonly property bool busy: UpdateView.phase === UpdateView.UpdatePhase.Checking
                                 || UpdateView.phase === UpdateView.UpdatePhase.VerifyingSignature
    property color text_color: Theme.secondary
    Behavior on text_color { enabled: Motion.enabled; MotionColor {} }

    readonly property real lead: busy ? 20 : 0
    readonly property real text_width: Math.min(Math.ceil(status.implicitWidth), Math.max(0, width - lead))

    implicitHeight: Math.max(busy ? 15 : 0, status.height)
    height: implicitHeight

    Loader {
        objectName: "status_spinner_slot"
        x: Math.max(0, (line.width - line.lead - line.text_width) / 2)
        anchors.verticalCenter: parent.verticalCenter
        active: line.busy
        sourceComponent: Spinner {
            objectName: "status_spinner"
            size: 15
            brush: Theme.accent
            indeterminate: true
        }
    }

    Text {
        id: status
        objectName: "status_text"
        x: Math.max(0, (line.width - line.lead - line.text_width) / 2) + line.lead
        anchors.verticalCenter: parent.verticalCenter
        width: line.text_width
        text: line.text
        font.pixelSize: 14
        font.weight: 400
        color: line.text_color
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
