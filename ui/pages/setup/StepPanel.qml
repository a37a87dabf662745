import QtQuick
import Tarvo
import Tarvo.Globals

// One step of the wizard's carousel. It fades out and moves 10 px aside per step of distance
// from the carousel position, and scrolls its column (heading, the step's error notice, then
// the step's own content) beside a slim scroll bar.
Item {
    id: panel

    // -1 while the step takes no part in this run.
    property int index: -1
    property real position: 0
    // The step is the current one; its notice follows the step, not the sliding position.
    property bool current: false
    property string heading: ""
    default property alias content: column.data
    readonly property real column_width: width - 15
    readonly property real shift: index - position
    readonly property alias view: view
    readonly property alias scroll_bar: scroll_bar
    readonly property alias notice: notice_slot.item

    x: 10 * shift
    opacity: Math.max(0, 1 - Math.abs(shift))
    visible: index >= 0 && opacity > 0

    Flickable {
        id: view
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: column
            width: panel.column_width
            spacing: 5

            StepText {
                objectName: "heading"
                width: panel.column_width
                text: panel.heading
                font.pixelSize: 24
                font.weight: Font.DemiBold
            }
            // Without a notice the column leaves no cell and no gap for it.
            NoticeSlot {
                id: notice_slot
                objectName: "notice_slot"
                width: panel.column_width
                active: panel.current && SetupState.status.kind === StatusKind.Error
                // The loader gives the notice its width.
                sourceComponent: StatusNotice {
                    objectName: "step_notice"
                    level: LogList.Level.Error
                    text: SetupState.status.text
                }
            }
        }
    }

    SlimScrollBar {
        id: scroll_bar
        flickable: view
    }
}
