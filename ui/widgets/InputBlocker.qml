import QtQuick

// Takes every press, move and hover over its area and swallows the wheel.
MouseArea {
    anchors.fill: parent
    hoverEnabled: true
    acceptedButtons: Qt.AllButtons
    onWheel: (wheel) => { wheel.accepted = true }
}
