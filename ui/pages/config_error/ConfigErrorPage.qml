import QtQuick
import Tarvo
import Tarvo.Globals

// Shown instead of the other screens when config.bin could not be used at start: which file,
// why, what to do, and for a file that was read but rejected, the reset into the setup wizard.
// Its place on the line of screens is index 0.
Item {
    id: page

    property var screen_transition: ({ index: 0, position: 0, settled: true })
    readonly property bool settled: screen_transition.index === 0 && screen_transition.settled
    readonly property alias flickable: content_flickable
    readonly property alias scroll_bar: scroll_bar
    readonly property real cell_width: Math.max(0, width - 15)

    x: (0 - screen_transition.position) * 10
    opacity: Math.max(0, 1 - Math.abs(0 - screen_transition.position))
    visible: opacity > 0

    property color shown_card: Theme.control_fill
    property color shown_foreground: Theme.foreground
    property color shown_secondary: Theme.secondary
    Behavior on shown_card { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_foreground { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_secondary { enabled: Motion.enabled; MotionColor {} }

    ScrollArea {
        id: content_flickable
        objectName: "content_flickable"
        anchors.fill: parent
        contentHeight: content_column.height

        Column {
            id: content_column
            objectName: "content_column"
            width: page.width
            spacing: 15

            LevelText {
                objectName: "title"
                width: page.cell_width
                level: 2
                font_size: 24
                font_weight: 600
                text: ConfigErrorState.config_invalid ? "配置文件无效" : "无法读取配置文件"
            }

            Rectangle {
                objectName: "detail_box"
                width: page.cell_width
                height: details.height
                radius: 8
                color: page.shown_card
                border.width: 1
                border.color: Theme.divider

                Column {
                    id: details
                    x: 10
                    width: Math.max(0, parent.width - 20)
                    topPadding: 10
                    bottomPadding: 10
                    spacing: 4

                    Text {
                        objectName: "path_text"
                        width: details.width
                        text: ConfigErrorState.config_path
                        textFormat: Text.PlainText
                        font.pixelSize: 16
                        font.weight: 600
                        color: page.shown_foreground
                        wrapMode: Text.WrapAnywhere
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Text {
                        objectName: "message_text"
                        width: details.width
                        text: ConfigErrorState.error_message
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: 400
                        color: page.shown_secondary
                        wrapMode: Text.WrapAnywhere
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Text {
                objectName: "advice_text"
                width: page.cell_width
                text: ConfigErrorState.config_invalid
                      ? "版本更新或程序崩溃都可能导致配置文件无法读取，但我们可以重新设置。"
                      : "请检查文件路径和访问权限，再重新打开应用。"
                font.pixelSize: 14
                font.weight: 400
                color: page.shown_secondary
                wrapMode: Text.WordWrap
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            // Hidden while inactive: a Loader keeps its last item's size, which the column
            // would otherwise keep room for.
            Loader {
                objectName: "reset_button_row"
                visible: active
                active: ConfigErrorState.config_invalid
                enabled: page.settled
                sourceComponent: Component {
                    ActionButton {
                        objectName: "reset_button"
                        primary: true
                        icon: Icons.gear
                        text: ConfigErrorState.resetting ? "正在准备" : "重新设置"
                        enabled: !ConfigErrorState.resetting
                        onClicked: ConfigErrorState.reset_config()
                    }
                }
            }

            // Unlike the notices of the setup steps, this one does not scroll itself into view.
            Loader {
                objectName: "reset_notice"
                width: page.cell_width
                visible: active
                active: ConfigErrorState.reset_error !== ""
                sourceComponent: Component {
                    LevelText {
                        level: 2
                        text: ConfigErrorState.reset_error
                    }
                }
            }
        }
    }

    SlimScrollBar {
        id: scroll_bar
        objectName: "scrollbar"
        flickable: content_flickable
    }
}
