import QtQuick
import Tarvo
import Tarvo.Globals

// The download's bar (a share of the way, or a sliding band while the size is unknown) over
// the progress text and, at its right, the speed.
Item {
    id: block

    readonly property var progress: UpdateView.download_progress
    property color text_color: Theme.secondary
    Behavior on text_color { enabled: Motion.enabled; MotionColor {} }
    readonly property real block_width: Math.min(width, 280)
    // The shortest text that reads back as the same single-precision value, "" without one.
    readonly property string value_text: progress.determinate ? float_text(progress.fraction) : ""

    function float_text(value) {
        let text = String(value)
        for (let digits = 1; digits <= 9; ++digits) {
            const candidate = Number(value.toPrecision(digits))
            if (Math.fround(candidate) === Math.fround(value)) {
                text = String(candidate)
                break
            }
        }
        const point = Qt.locale().decimalPoint
        return point.length === 1 && point !== "." ? text.replace(".", point) : text
    }

    implicitHeight: text_row.y + text_row.height
    height: implicitHeight

    Item {
        id: bar
        objectName: "progress_bar"
        x: (block.width - block.block_width) / 2
        width: block.block_width
        height: 4
        clip: true

        Accessible.role: Accessible.ProgressBar
        Accessible.name: "下载进度"
        AccessibleState.value: block.value_text
        AccessibleState.current: block.progress.determinate ? block.progress.fraction : NaN
        AccessibleState.minimum: 0
        AccessibleState.maximum: 1

        Rectangle {
            objectName: "progress_track"
            y: 1.5
            width: parent.width
            height: 1
            radius: 1
            color: SystemTheme.dark ? "#14FFFFFF" : "#73000000"
        }
        Rectangle {
            id: fill
            objectName: "progress_fill"
            height: 4
            radius: 3
            color: SystemTheme.accent_color
            width: block.progress.determinate
                   ? bar.width * Math.max(0, Math.min(1, block.progress.fraction)) : bar.width
            x: block.progress.determinate ? 0 : slide * bar.width - bar.width
            property real slide: 0

            NumberAnimation {
                target: fill
                property: "slide"
                running: !block.progress.determinate && block.visible
                from: 0
                to: 2
                duration: 2000
                loops: Animation.Infinite
            }
        }
    }

    Item {
        id: text_row
        x: bar.x
        y: 8
        width: block.block_width
        height: Math.max(progress_text.height, rate_text.height)

        Text {
            id: progress_text
            objectName: "progress_text"
            width: Math.max(0, text_row.width - (rate_text.visible ? rate_text.width + 5 : 0))
            text: block.progress.text
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: 400
            color: block.text_color
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: rate_text
            objectName: "rate_text"
            x: text_row.width - width
            visible: block.progress.detail !== ""
            text: block.progress.detail
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: 400
            color: block.text_color
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
