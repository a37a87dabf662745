import QtQuick
import Tarvo
import Tarvo.Globals

// Asks the window system for a resize from its edge (0 top, 1 right, 2 bottom, 3 left,
// 4 top-right, 5 top-left, 6 bottom-right, 7 bottom-left) on a primary press.
MouseArea {
    property int edge: 0

    hoverEnabled: true
    acceptedButtons: Qt.LeftButton
    cursorShape: [Qt.SizeVerCursor, Qt.SizeHorCursor, Qt.SizeVerCursor, Qt.SizeHorCursor,
                  Qt.SizeBDiagCursor, Qt.SizeFDiagCursor, Qt.SizeFDiagCursor,
                  Qt.SizeBDiagCursor][edge]
    onPressed: WindowFrame.start_resize(edge)
}
