pragma ComponentBehavior: Bound
import QtQuick
import Tarvo
import Tarvo.Globals

// The integer input: whole numbers from `minimum` to `maximum`, and 0 for "off". Every number
// below 1 becomes 0, a step down from the minimum gives 0 and a step up from 0 the minimum.
Item {
    id: spin

    property int value: 0
    property int minimum: 1
    property int maximum: 100
    property string accessible_label: ""

    readonly property bool field_has_focus: field.field_has_focus
    readonly property bool decrement_enabled: enabled && value > 0
    readonly property bool increment_enabled: enabled && value < maximum
    readonly property alias text: field.text
    readonly property alias field: field

    function normalize(n) {
        const m = Math.min(n, maximum)
        if (m < 1) return 0
        return Math.max(m, minimum)
    }
    function format(n) { return String(n) }
    // The parsed number, or null when the text is not one.
    function parse(text) {
        if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(text)) return null
        return Math.fround(parseFloat(text))
    }
    function to_int32(v) {
        if (isNaN(v)) return 0
        const r = v < 0 ? -Math.round(-v) : Math.round(v)
        return Math.max(-2147483648, Math.min(2147483647, r))
    }
    function commit_text(text, editing) {
        if (!enabled) return
        const v = parse(text)
        if (v === null) return
        const n = to_int32(v)
        value = normalize(n)
        const denotes = Math.abs(v - value) < 1e-6
        const typing_up = editing && v > 0 && v < minimum && Math.abs(v - n) < 1e-6
        if (!denotes && !typing_up) field.text = format(value)
    }
    function step(delta) {
        if (!enabled) return
        const b = value + delta
        value = delta < 0 && b < minimum ? 0 : normalize(b)
        field.text = format(value)
    }
    function focus_input() { field.focus_input() }

    width: 132
    height: 34
    implicitWidth: 132
    implicitHeight: 34

    Accessible.role: Accessible.SpinBox
    Accessible.name: accessible_label
    Accessible.onIncreaseAction: step(1)
    Accessible.onDecreaseAction: step(-1)
    AccessibleState.focus_source: field.input
    AccessibleState.text_input: field.input
    AccessibleState.value: format(value)
    AccessibleState.current: value
    // 0 is a value too.
    AccessibleState.minimum: 0
    AccessibleState.maximum: maximum
    AccessibleState.step: 1
    AccessibleState.onWrite: (text) => commit_text(text, false)
    AccessibleState.onSelect: (start, end) => field.set_selection(start, end)

    onValueChanged: {
        const v = parse(field.text)
        if (v === null || normalize(to_int32(v)) !== value) field.text = format(value)
    }
    onField_has_focusChanged: if (!field_has_focus) field.text = format(value)
    Component.onCompleted: field.text = format(value)

    MouseArea {
        objectName: "wheel_area"
        anchors.fill: parent
        enabled: spin.enabled
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            const dy = wheel.angleDelta.y !== 0 ? wheel.angleDelta.y : wheel.pixelDelta.y
            if (!spin.field_has_focus || Math.abs(dy) < 1e-6) {
                wheel.accepted = false
                return
            }
            spin.step(dy > 0 ? 1 : -1)
            wheel.accepted = true
        }

        TextField {
            id: field
            anchors.fill: parent
            enabled: spin.enabled
            input_type: "number"
            right_inset: 64
            accessible_node: false
            onAccepted: text = spin.format(spin.value)
            onEdited: (text) => spin.commit_text(text, spin.field_has_focus)
            // Up and Down step before the input sees them, repeats included.
            key_filter: (event) => {
                if (event.key === Qt.Key_Up) spin.step(1)
                else if (event.key === Qt.Key_Down) spin.step(-1)
                else return false
                return true
            }
        }

        Row {
            x: 68
            width: 60
            height: 34

            Repeater {
                model: [
                    { delta: -1, label: "减一", icon: Icons.minus, name: "decrement_button" },
                    { delta: 1, label: "加一", icon: Icons.plus, name: "increment_button" }
                ]

                IconButton {
                    id: step_button
                    required property var modelData
                    readonly property bool usable: modelData.delta < 0 ? spin.decrement_enabled
                                                                       : spin.increment_enabled
                    objectName: modelData.name
                    y: 2
                    width: 30
                    height: 30
                    enabled: usable
                    activeFocusOnTab: false
                    icon: modelData.icon
                    onClicked: {
                        spin.step(modelData.delta)
                        spin.focus_input()
                    }

                    Accessible.name: modelData.label
                    Accessible.onPressAction: if (step_button.usable) step_button.clicked()
                }
            }
        }
    }
}
