import QtQuick
import Tarvo
import Tarvo.Globals

// Everything inside the frameless window: background, frame, title bar and the screens.
Item {
    id: root


    readonly property int screen_index: AppState.screen === AppState.Screen.ConfigError ? 0
                                       : AppState.screen === AppState.Screen.Main ? 2 : 1
    property real screen_position: screen_index
    readonly property bool screen_moving: Math.abs(screen_position - screen_index) > 0.001
    readonly property var screen_transition: ({
        index: screen_index, position: screen_position, settled: !screen_moving
    })
    readonly property real content_height: height - (title_bar.height + 4) - 20

    Behavior on screen_position {
        enabled: Motion.enabled && !WindowEventState.content_hidden
        MotionNumber {}
    }

    Rectangle {
        id: background
        objectName: "window_background"
        anchors.fill: parent
        radius: 10
        color: Theme.window_background_translucent
        Behavior on color {
            enabled: Motion.enabled
            MotionColor {}
        }
    }

    Item {
        id: clip_area
        anchors.fill: parent
        clip: true

        MouseArea {
            id: move_area
            objectName: "move_area"
            anchors.fill: parent
            z: -3
            acceptedButtons: Qt.LeftButton
            onPressed: WindowFrame.start_move()
            onDoubleClicked: {
                if (WindowEventState.maximized) WindowEventState.maximized = false
            }
        }

        TitleBar {
            id: title_bar
            objectName: "title_bar"
            width: root.width
        }

        ResizeGroup { objectName: "resize_bottom_left"; z: -1; edge: WindowFrame.ResizeEdge.BottomLeft; x: 0; y: root.height - 15; width: 15; height: 15 }
        ResizeGroup { objectName: "resize_top_left"; z: -1; edge: WindowFrame.ResizeEdge.TopLeft; x: 0; y: 0; width: 15; height: 15 }
        ResizeGroup { objectName: "resize_bottom_right"; z: -1; edge: WindowFrame.ResizeEdge.BottomRight; x: root.width - 15; y: root.height - 15; width: 15; height: 15 }
        ResizeGroup { objectName: "resize_top_right"; z: -1; edge: WindowFrame.ResizeEdge.TopRight; x: root.width - 15; y: 0; width: 15; height: 15 }
        ResizeGroup { objectName: "resize_bottom"; z: -2; edge: WindowFrame.ResizeEdge.Bottom; x: 0; y: root.height - 15; width: root.width; height: 15 }
        ResizeGroup { objectName: "resize_top"; z: -2; edge: WindowFrame.ResizeEdge.Top; x: 0; y: 0; width: root.width; height: 15 }
        ResizeGroup { objectName: "resize_left"; z: -2; edge: WindowFrame.ResizeEdge.Left; x: 0; y: 0; width: 15; height: root.height }
        ResizeGroup { objectName: "resize_right"; z: -2; edge: WindowFrame.ResizeEdge.Right; x: root.width - 15; y: 0; width: 15; height: root.height }

        Item {
            id: content_area
            objectName: "content_area"
            x: 24
            y: title_bar.height + 4
            width: root.width - 48
            height: root.content_height
            opacity: WindowEventState.content_hidden ? 0 : 1

            NumberAnimation {
                id: reveal
                target: content_area
                property: "opacity"
                from: 0
                to: 1
                duration: Motion.reveal_duration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: Motion.curve
            }

            Connections {
                target: WindowEventState
                function onContent_hiddenChanged() {
                    reveal.stop()
                    content_area.opacity = 0
                    if (WindowEventState.content_hidden) return
                    if (Motion.enabled) reveal.start()
                    else content_area.opacity = 1
                }
            }

            Item {
                id: screens
                anchors.fill: parent

                Loader {
                    id: config_error_screen
                    objectName: "config_error_screen"
                    anchors.fill: parent
                    active: AppState.screen === AppState.Screen.ConfigError || root.screen_position < 1
                    sourceComponent: Component { ConfigErrorPage {} }
                }
                Loader {
                    id: setup_wizard_screen
                    objectName: "setup_wizard_screen"
                    anchors.fill: parent
                    active: AppState.screen === AppState.Screen.Setup
                            || (AppState.screen === AppState.Screen.Main && !WindowEventState.content_hidden
                                && root.screen_moving)
                    sourceComponent: Component { SetupWizardPage {} }
                }
                Loader {
                    id: main_screen
                    objectName: "main_screen"
                    anchors.fill: parent
                    active: AppState.screen === AppState.Screen.Main
                    sourceComponent: Component { AppShell {} }
                }
                // Given from here rather than inside the loaded components, which would reach
                // out of their own scope.
                Binding {
                    target: config_error_screen.item
                    property: "screen_transition"
                    value: root.screen_transition
                    when: config_error_screen.item !== null
                }
                Binding {
                    target: setup_wizard_screen.item
                    property: "screen_transition"
                    value: root.screen_transition
                    when: setup_wizard_screen.item !== null
                }
                Binding {
                    target: main_screen.item
                    property: "screen_transition"
                    value: root.screen_transition
                    when: main_screen.item !== null
                }
                Loader {
                    objectName: "window_input_blocker"
                    anchors.fill: parent
                    active: root.screen_moving
                    sourceComponent: Component { InputBlocker {} }
                }
            }
        }
    }
}
