pragma ComponentBehavior: Bound
import QtQuick
import Tarvo
import Tarvo.Globals

// A drop-down whose list opens inline below its box and pushes the content below it down. The
// open list leaves out the current choice, so it offers only what can be changed to.
Item {
    id: dropdown

    property var options: []
    property int current_index: -1
    property string accessible_label: ""

    readonly property int row_count: options.length
    readonly property bool has_current: current_index >= 0 && current_index < row_count
    readonly property string current_text: has_current ? String(options[current_index]) : ""
    readonly property bool interactive: enabled && (has_current ? row_count > 1 : row_count > 0)
    property bool list_open: false
    // Fixed when the list opens, so its entries stay put while it is open or closing.
    property int omitted_index: -1
    readonly property int list_count: omitted_index >= 0 && omitted_index < row_count
                                      ? row_count - 1 : row_count
    property int highlighted_index: 0
    readonly property real full_list_height: list_count * 30 + 4
    property real list_height: list_open ? full_list_height : 0
    readonly property alias box: box

    signal selected(int index)

    function open_dropdown_list() {
        if (!interactive || list_open) return
        box.forceActiveFocus(Qt.OtherFocusReason)
        omitted_index = has_current ? current_index : -1
        highlighted_index = 0
        list_open = true
    }
    function model_index(position) {
        return omitted_index >= 0 && position >= omitted_index ? position + 1 : position
    }
    function choose_dropdown_option(position) {
        if (!list_open || !interactive || position < 0 || position >= list_count) return
        list_open = false
        selected(model_index(position))
    }
    function toggle() {
        if (list_open) list_open = false
        else open_dropdown_list()
    }
    // Keys seen before the box's own: the list's keyboard control. True when taken.
    function handle_list_key(event) {
        if (!interactive) return false
        if (event.key === Qt.Key_Up || event.key === Qt.Key_Down) {
            if (!list_open) open_dropdown_list()
            else highlighted_index = Math.max(0, Math.min(highlighted_index
                                                          + (event.key === Qt.Key_Up ? -1 : 1),
                                                          list_count - 1))
            return true
        }
        if (event.key === Qt.Key_Escape) {
            if (!list_open) return false
            list_open = false
            return true
        }
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                || event.key === Qt.Key_Enter) {
            if (!list_open) return false
            if (!event.isAutoRepeat) choose_dropdown_option(highlighted_index)
            return true
        }
        return false
    }

    implicitWidth: value_text.implicitWidth + 42.5
    implicitHeight: 30 + list_height

    Behavior on list_height {
        enabled: Motion.enabled
        MotionNumber { duration: Motion.short_duration }
    }

    onCurrent_indexChanged: list_open = false
    onInteractiveChanged: if (!interactive) list_open = false
    onList_countChanged: highlighted_index = Math.min(highlighted_index, Math.max(list_count - 1, 0))
    // The scroll view grows with the list only once the layouts around have run, after this
    // height changed; without a transition that is too late for the reveal alone, so it is
    // repeated when the view has grown.
    property bool reveal_pending: false
    onImplicitHeightChanged: {
        if (!list_open) return
        ViewScroll.bring_into_view(frame)
        reveal_pending = true
    }
    function enclosing_view() {
        for (let p = parent; p; p = p.parent) {
            if (p instanceof Flickable) return p
        }
        return null
    }
    Connections {
        target: dropdown.reveal_pending ? dropdown.enclosing_view() : null
        function onContentHeightChanged() {
            dropdown.reveal_pending = false
            if (dropdown.list_open) ViewScroll.bring_into_view(frame)
        }
    }

    property color shown_foreground: Theme.foreground
    property color shown_chevron: Theme.secondary
    property color shown_frame: Theme.control_fill
    // A disabled touch area still reports the pointer; a dimmed drop-down shows no hover.
    readonly property bool hovered: interactive && box_touch.containsMouse
    // The frame's border colour: in the dark scheme the frame's own fill would hide the hover
    // and the highlight.
    property color shown_box: hovered ? Theme.divider : "transparent"
    Behavior on shown_foreground { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_chevron { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_frame { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_box { enabled: Motion.enabled; MotionColor {} }

    Item {
        anchors.fill: parent
        opacity: dropdown.interactive ? 1 : 0.5
        Behavior on opacity { enabled: Motion.enabled; MotionNumber {} }

        Rectangle {
            id: frame
            objectName: "frame"
            width: dropdown.width
            height: 30 + dropdown.list_height
            radius: 8
            color: dropdown.shown_frame
            clip: true

            Rectangle {
                id: box
                objectName: "box"
                width: parent.width
                height: 30
                radius: 8
                color: dropdown.shown_box
                enabled: dropdown.interactive
                activeFocusOnTab: enabled

                Accessible.role: Accessible.ComboBox
                Accessible.name: dropdown.accessible_label
                Accessible.onPressAction: if (dropdown.interactive) dropdown.toggle()
                AccessibleState.value: dropdown.current_text
                AccessibleState.expandable: dropdown.interactive
                AccessibleState.expanded: dropdown.list_open
                AccessibleState.onExpand: dropdown.open_dropdown_list()

                Keys.onPressed: (event) => {
                    if (dropdown.handle_list_key(event)) {
                        event.accepted = true
                        return
                    }
                    KeyActivation.handle(event, dropdown.toggle)
                }
                onActiveFocusChanged: {
                    if (activeFocus) ViewScroll.bring_into_view(box)
                    else dropdown.list_open = false
                }

                Text {
                    id: value_text
                    objectName: "value_text"
                    x: 10
                    width: Math.max(0, box.width - 42.5)
                    height: 30
                    text: dropdown.current_text
                    font.pixelSize: 16
                    color: dropdown.shown_foreground
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }

                IconView {
                    objectName: "chevron"
                    x: box.width - 27.5
                    y: 6.25
                    size: 17.5
                    icon: Icons.chevron_down
                    color: dropdown.shown_chevron
                    rotation: dropdown.list_open ? 180 : 0
                    Behavior on rotation {
                        enabled: Motion.enabled
                        MotionNumber { duration: Motion.short_duration }
                    }
                }

                MouseArea {
                    id: box_touch
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.LeftButton
                    onClicked: {
                        box.forceActiveFocus(Qt.MouseFocusReason)
                        dropdown.toggle()
                    }
                }

                FocusRing {
                    objectName: "focus_ring"
                    x: 3
                    y: 3
                    width: box.width - 6
                    height: 24
                    radius: 5
                    border.color: Theme.accent
                    visible: box.activeFocus && dropdown.interactive
                             && WindowEventState.focus_visible
                }
            }

            Item {
                objectName: "list"
                y: 30
                width: parent.width
                height: dropdown.list_height
                clip: true
                enabled: dropdown.list_open
                Accessible.role: Accessible.List

                Column {
                    y: (dropdown.list_height - dropdown.full_list_height) / 2
                    width: parent.width
                    bottomPadding: 4

                    Repeater {
                        model: dropdown.list_open || dropdown.list_height > 0
                               ? dropdown.list_count : 0

                        Rectangle {
                            id: entry
                            required property int index
                            readonly property string text: {
                                const j = dropdown.model_index(index)
                                return j < dropdown.row_count ? String(dropdown.options[j]) : ""
                            }
                            readonly property bool highlighted: index === dropdown.highlighted_index

                            objectName: "entry"
                            x: 4
                            width: dropdown.width - 8
                            height: 30
                            radius: 6
                            color: shown_fill
                            // The touch area goes off as the list closes, but keeps
                            // reporting a pointer that rests on it.
                            property color shown_fill:
                                (entry_touch.enabled && entry_touch.containsMouse) || highlighted
                                ? Theme.divider : "transparent"
                            Behavior on shown_fill { enabled: Motion.enabled; MotionColor {} }

                            onHighlightedChanged: {
                                if (highlighted && dropdown.list_open)
                                    ViewScroll.bring_into_view(entry)
                            }

                            Accessible.role: Accessible.ListItem
                            Accessible.name: text
                            Accessible.onPressAction: dropdown.choose_dropdown_option(index)

                            Text {
                                x: 6
                                width: dropdown.width - 20
                                height: 30
                                text: entry.text
                                font.pixelSize: 16
                                color: dropdown.shown_foreground
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                Accessible.ignored: true
                            }

                            MouseArea {
                                id: entry_touch
                                anchors.fill: parent
                                hoverEnabled: true
                                enabled: dropdown.list_open && dropdown.interactive
                                acceptedButtons: Qt.LeftButton
                                onClicked: dropdown.choose_dropdown_option(entry.index)
                            }
                        }
                    }
                }
            }

            // The border lies over the box and the list, so that their fills stay inside it; a
            // clip would be square and leave the rounded corners under the hover fill.
            Rectangle {
                objectName: "frame_border"
                anchors.fill: parent
                radius: 8
                color: "transparent"
                border.width: 1
                border.color: Theme.divider
            }
        }
    }
}
