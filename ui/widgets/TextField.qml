import QtQuick
import Tarvo
import QtQuick.Templates as T
import Tarvo.Globals

// The single-line text input: a rounded frame with a placeholder, a sideways-scrolling text
// and, for passwords, a reveal button. The password never reaches assistive technology.
Item {
    id: field

    property alias text: input.text
    property string placeholder: ""
    property string accessible_label: ""
    // "text", "password" or "number"
    property string input_type: "text"
    // Room kept free at the right end of the text area (the spin box puts its buttons there).
    property real right_inset: is_password ? 47 : 12
    // False when an enclosing control is the accessible node instead.
    property bool accessible_node: true
    // Sees each key press before the input; true when it took the key.
    property var key_filter: null

    readonly property bool is_password: input_type === "password"
    readonly property bool reveal_enabled: enabled && is_password
    property bool revealed: false
    readonly property bool field_has_focus: input.activeFocus || reveal_button.activeFocus
    readonly property bool focus_highlight: enabled && input.activeFocus
                                            && WindowEventState.focus_visible
    readonly property real area_width: Math.max(0, width - 12 - right_inset)
    property real scroll_x: 0
    // The input's width and offset in the text area, from the width of the text it displays, so
    // that a change of echo mode (a revealed password) places it anew.
    readonly property real input_width: Math.max(Math.ceil(input.contentWidth) + 1, area_width)
    readonly property real input_x: Math.min(0, Math.max(area_width - input_width, scroll_x))
    readonly property alias input: input
    readonly property alias reveal_button: reveal_button

    signal accepted()
    signal edited(string text)

    // A disabled input refuses focus; focus still leaves where it was and goes on along the
    // chain, as it would past a control that cannot take it.
    function focus_input() {
        const target = enabled ? input : input.nextItemInFocusChain(true)
        if (target) target.forceActiveFocus(Qt.OtherFocusReason)
    }
    function set_text(value) {
        if (!enabled) return
        text = value
        edited(value)
    }
    // Offsets count UTF-8 bytes and move forward to the next character boundary.
    function set_selection(start, end) {
        input.select(utf16_offset(start), utf16_offset(end))
    }
    function toggle_reveal() { revealed = !revealed }
    function activate_reveal() {
        if (reveal_enabled) toggle_reveal()
    }

    function utf16_offset(bytes) {
        const s = input.text
        let seen = 0
        let i = 0
        while (i < s.length && seen < bytes) {
            const cp = s.codePointAt(i)
            seen += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4
            i += cp >= 0x10000 ? 2 : 1
        }
        return i
    }

    implicitHeight: 34
    opacity: enabled ? 1 : 0.6
    Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

    onField_has_focusChanged: {
        if (field_has_focus) ViewScroll.bring_into_view(frame)
        else revealed = false
    }

    property color shown_background: Theme.control_fill
    property color shown_placeholder: Theme.secondary
    Behavior on shown_background { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_placeholder { enabled: Motion.enabled; MotionColor {} }

    Rectangle {
        id: frame
        objectName: "frame"

        anchors.fill: parent
        radius: 8
        color: field.shown_background
        border.width: field.focus_highlight ? 2 : 1
        border.color: field.focus_highlight ? Theme.accent : Theme.divider

        Accessible.ignored: !field.accessible_node
        Accessible.role: Accessible.EditableText
        Accessible.name: field.accessible_label
        Accessible.description: field.placeholder
        Accessible.editable: true
        AccessibleState.password: field.is_password
        AccessibleState.focus_source: field.accessible_node ? input : null
        AccessibleState.text_input: field.accessible_node ? input : null
        AccessibleState.onWrite: (text) => field.set_text(text)
        AccessibleState.onSelect: (start, end) => field.set_selection(start, end)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton
            onClicked: field.focus_input()
        }

        Item {
            id: area
            x: 12
            width: field.area_width
            height: parent.height
            clip: true

            Text {
                objectName: "placeholder"
                anchors.fill: parent
                // The length, not the text: a binding on a password's text would copy it into
                // the script engine at every key.
                text: input.length === 0 && input.preeditText === "" ? field.placeholder : ""
                font.pixelSize: 16
                color: field.shown_placeholder
                verticalAlignment: Text.AlignVCenter
                // One line, as the input it stands for; the frame's description keeps the
                // whole text for assistive technology.
                elide: Text.ElideRight
                Accessible.ignored: true
            }

            // Carries the input sideways. Bound on the input's own geometry, the offset missed
            // the narrowing a change of echo mode brings, and moving the input itself makes it
            // report its caret again while the offset is being written.
            Item {
                id: scroller
                x: field.input_x
                width: field.input_width
                height: parent.height

                T.TextField {
                    id: input
                    objectName: "text_input"
                    anchors.fill: parent
                    padding: 0
                    background: null
                    enabled: field.enabled
                    autoScroll: false
                    font.pixelSize: 16
                    color: Theme.foreground
                    selectedTextColor: Theme.foreground
                    selectionColor: Theme.muted
                    verticalAlignment: TextInput.AlignVCenter
                    activeFocusOnTab: true
                    echoMode: field.is_password && !field.revealed ? TextInput.Password
                                                                  : TextInput.Normal
                    passwordCharacter: "\u25CF"
                    validator: field.input_type === "number" && !field.revealed ? digits : null
                    Accessible.ignored: true

                    Keys.onPressed: (event) => {
                        event.accepted = field.key_filter !== null && field.key_filter(event)
                    }
                    onAccepted: field.accepted()
                    onTextEdited: field.edited(text)
                    onCursorRectangleChanged: {
                        const c = cursorRectangle.x
                        const a = field.area_width
                        const inner = isNaN(field.scroll_x) ? a - c - 1
                                                            : Math.min(field.scroll_x, a - c - 1)
                        field.scroll_x = Math.max(-c, inner)
                    }
                    onActiveFocusChanged: {
                        if (activeFocus && (focusReason === Qt.TabFocusReason
                                            || focusReason === Qt.BacktabFocusReason)) selectAll()
                    }

                    RegularExpressionValidator {
                        id: digits
                        regularExpression: /[0-9]*/
                    }
                }
            }
        }

        IconButton {
            id: reveal_button
            objectName: "reveal_button"
            x: field.width - 40
            y: (field.height - 32) / 2
            width: 34
            height: 32
            visible: field.is_password
            enabled: field.reveal_enabled
            icon: field.revealed ? Icons.eye : Icons.eye_off
            icon_size: 17.5
            hover_alpha: 0.4
            onClicked: field.toggle_reveal()

            Accessible.name: field.revealed ? "隐藏密码" : "显示密码"
            Accessible.onPressAction: field.activate_reveal()
        }
    }
}
