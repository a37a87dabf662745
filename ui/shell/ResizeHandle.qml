import QtQuick
import Tarvo.Globals

// Asks the window system for a resize from its edge or corner on a primary press.
MouseArea {
    property int edge: WindowFrame.ResizeEdge.Top

    hoverEnabled: true
    acceptedButtons: Qt.LeftButton
    // Indexed by the edge's number.
    cursorShape: [Qt.SizeVerCursor, Qt.SizeHorCursor, Qt.SizeVerCursor, Qt.SizeHorCursor,
                  Qt.SizeBDiagCursor, Qt.SizeFDiagCursor, Qt.SizeFDiagCursor,
                  Qt.SizeBDiagCursor][edge]
    onPressed: WindowFrame.start_resize(edge)
}
