import QtQuick
import QtQuick.Window
import Tarvo.Globals

Window {
    id: window

    objectName: "MainWindow"
    title: "Varsa Net Client"
    // The minimise hint keeps the taskbar button able to minimise and restore a frameless window.
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowMinimizeButtonHint
    color: "transparent"
    minimumWidth: 520
    minimumHeight: 350
    // The first size is the minimum, given here so that the first show, and a hidden start
    // shown later, map a real size that the start-up code can centre.
    width: 520
    height: 350
    visible: false

    onVisibilityChanged: {
        if (window.visibility === Window.Hidden) return
        WindowEventState.maximized = window.visibility === Window.Maximized
        WindowEventState.minimized = window.visibility === Window.Minimized
    }

    Connections {
        target: WindowEventState
        function onMaximizedChanged() {
            if (!WindowEventState.maximized && window.visibility === Window.Maximized)
                window.showNormal()
        }
        function onMinimizedChanged() {
            if (WindowEventState.minimized && window.visibility !== Window.Minimized)
                window.showMinimized()
        }
    }

    WindowContent {
        anchors.fill: parent
    }
}
