import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "Widgets"
    width: 600
    height: 500
    when: windowShown

    Component { id: spinner_component; Spinner {} }
    Component { id: icon_component; IconView { size: 20; color: "#F7F7F7" } }
    Component { id: action_component; ActionButton { text: "保存设置"; icon: Icons.save } }
    Component { id: check_component; CheckOption { width: 300; height: 30; text: "网络状态变化时" } }
    Component { id: ncsi_component; NcsiOption { width: 300; height: 30 } }
    Component { id: spin_component; SpinBox { minimum: 10; maximum: 3600; value: 10 } }
    Component { id: form_component; AccountForm { width: 400; height: 80 } }
    Component { id: reconnect_component; ReconnectOptions { width: 500 } }
    Component { id: level_component; LevelText { width: 300 } }
    Component { id: bare_caption_component; FieldCaption { text: "认证账号"; icon: Icons.circle_user } }
    Component { id: tag_component; RecommendedTag {} }
    Component { id: bare_level_component; LevelText { text: "网络状态已变化" } }
    Component { id: bare_check_component; CheckOption { text: "网络状态变化时" } }
    Component { id: caption_component; FieldCaption { width: 200; text: "账号"; icon: Icons.circle_user } }
    Component { id: primary_component; ActionButton { primary: true; text: "下一步"; icon: Icons.save } }
    Component { id: icon_button_component; IconButton { width: 30; height: 30; icon: Icons.plus; icon_size: 15 } }
    Component { id: filled_pill_component; PillButton { filled: true; text: "下载更新" } }
    Component { id: plain_pill_component; PillButton { text: "检查更新"; icon: Icons.refresh } }
    Component {
        id: dropdown_component
        DeviceTypeDropdown { width: 132; options: ["非手机", "手机"]; current_index: 0 }
    }
    Component {
        id: entry_component
        LogEntry { width: 400; entry: ({ time: "t", level: 0, message: "m", detail: "", file: "", line: 0, build_id: "" }) }
    }
    Component {
        id: scroll_component
        Item {
            property alias view: view
            property alias bar: bar
            property alias content: content
            width: 300
            height: 400
            Flickable {
                id: view
                anchors.fill: parent
                contentHeight: content.height
                Item { id: content; width: 300; height: 1400 }
            }
            SlimScrollBar { id: bar; flickable: view }
        }
    }
    Component {
        id: filled_mark_component
        Rectangle {
            id: mark_host
            property real size: 15
            property alias mark: mark
            property alias reference: reference
            width: 2 * size + 10
            height: size
            color: "white"
            IconView {
                id: mark
                size: mark_host.size
                stroke_units: 0
                color: "black"
                icon: BrandIcons.repository_logo
            }
            // The same paths, filled by hand and never stroked.
            Canvas {
                id: reference
                x: mark_host.size + 10
                width: mark_host.size
                height: mark_host.size
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.scale(mark_host.size / 24, mark_host.size / 24)
                    ctx.fillStyle = "black"
                    for (const part of BrandIcons.repository_logo) {
                        ctx.beginPath()
                        ctx.path = part.data
                        ctx.fill()
                    }
                }
            }
        }
    }
    Component {
        id: text_field_component
        Item {
            property alias before: before
            property alias field: field
            property alias next: next
            width: 400
            height: 140
            CheckOption { id: before; width: 300; height: 30; text: "before" }
            TextField { id: field; y: 40; width: 300; height: 34; input_type: "password" }
            CheckOption { id: next; y: 90; width: 300; height: 30; text: "next" }
        }
    }

    function initTestCase() {
        TestHelper.install(WindowFrame)
        TestHelper.attach_shell(test)
    }

    function init() {
        Motion.enabled = false
        AppState.reconnect_interval_min = 10
        AppState.reconnect_interval_max = 3600
    }

    function make(component, props) {
        return createTemporaryObject(component, test.Window.window.contentItem, props || {})
    }

    // Spinner

    function test_spinner_arc_data() {
        return [
            { tag: "0", tick: 0, length: 1 / 12, rotation: 0 },
            { tag: "700", tick: 700, length: 5 / 6, rotation: 126 },
            { tag: "1400", tick: 1400, length: 1 / 12, rotation: 522 },
            { tag: "5600 wraps", tick: 5600, length: 1 / 12, rotation: 288 },
        ]
    }

    function test_spinner_arc(data) {
        const s = make(spinner_component)
        const a = s.arc_at(data.tick)
        fuzzyCompare(a.length, data.length, 1e-9)
        fuzzyCompare(a.rotation, data.rotation, 1e-6)
    }

    function test_spinner_is_continuous_at_cycle_ends() {
        const s = make(spinner_component)
        fuzzyCompare(s.arc_at(1399.999).rotation, s.arc_at(1400).rotation, 1e-3)
        fuzzyCompare(s.arc_at(5599.999).rotation % 360, s.arc_at(5600).rotation % 360, 1e-3)
    }

    function test_spinner_keeps_its_pace_after_days_of_uptime_data() {
        return [{ tag: "two days", tick: 2 * 86400000 + 123 }, { tag: "ten billion", tick: 1e10 + 321 }]
    }

    function test_spinner_keeps_its_pace_after_days_of_uptime(data) {
        const s = make(spinner_component)
        // One millisecond of the steady turn alone is 0.18 degrees; the arc adds to it.
        for (let t = data.tick; t < data.tick + 5; ++t) {
            const step = s.arc_at(t + 1).rotation - s.arc_at(t).rotation
            verify(step > 0.17 && step < 1.5, "step at " + t + ": " + step)
        }
        const small = s.arc_at(data.tick % 5600)
        fuzzyCompare(s.arc_at(data.tick).length, small.length, 1e-6)
    }

    function test_resting_dot_holds_no_clock() {
        const s = make(spinner_component)
        verify(!AnimationClock.frames.running)
        compare(s.tick, 0)
        s.indeterminate = true
        verify(AnimationClock.frames.running)
        tryVerify(() => s.tick > 0)
        s.indeterminate = false
        verify(!AnimationClock.frames.running)
        compare(s.tick, 0)
    }

    // A check that already runs when the overview is built, with the transitions on.
    function test_clock_rests_after_a_spinner_made_while_spinning() {
        Motion.enabled = true
        const s = make(spinner_component, { indeterminate: true })
        verify(AnimationClock.frames.running)
        tryVerify(() => s.tick > 0)
        s.indeterminate = false
        // It keeps turning while the arc fades out, then rests.
        verify(AnimationClock.frames.running)
        tryCompare(AnimationClock.frames, "running", false, 5000)
        compare(s.tick, 0)
        const moved = AnimationClock.tick
        wait(100)
        compare(AnimationClock.tick, moved)
    }

    function test_clock_rests_after_a_spinner_destroyed_while_fading() {
        Motion.enabled = true
        const s = spinner_component.createObject(test.Window.window.contentItem)
        const arc = findChild(s, "arc_layer")
        s.indeterminate = true
        // The clock's tick can be past zero before the arc's fade-in has drawn a frame.
        tryVerify(() => s.tick > 0 && arc.opacity > 0)
        s.indeterminate = false
        verify(s.clock_in_use && s.tick > 0, "still fading")
        s.destroy()
        tryCompare(AnimationClock.frames, "running", false, 5000)
    }

    function test_clock_runs_while_any_spinner_needs_it() {
        const a = make(spinner_component, { indeterminate: true })
        const b = make(spinner_component, { indeterminate: true })
        a.indeterminate = false
        verify(AnimationClock.frames.running)
        b.indeterminate = false
        verify(!AnimationClock.frames.running)
    }

    // A component left at its own width shows its whole text on one line: its width comes from
    // the text's natural width, never from the text's laid-out width.
    function test_components_at_their_own_width_show_the_whole_text_data() {
        return [
            { tag: "action button", component: action_component, label: "button_label", lead: 49 },
            { tag: "field caption", component: bare_caption_component, label: "caption_text", lead: 25 },
            { tag: "recommended tag", component: tag_component, label: "caption_text", lead: 20 },
            { tag: "level text", component: bare_level_component, label: "level_label", lead: 14 * 1.25 + 5 },
            { tag: "check option", component: bare_check_component, label: "label", lead: 44 },
        ]
    }

    function test_components_at_their_own_width_show_the_whole_text(data) {
        const c = make(data.component)
        const label = findChild(c, data.label)
        verify(label.implicitWidth > 20)
        fuzzyCompare(c.width, data.lead + label.implicitWidth, 1)
        verify(label.width >= label.implicitWidth, label.width + " < " + label.implicitWidth)
        compare(label.lineCount, 1)
        verify(label.visible)
    }

    // Action button: its width comes from the label's natural width.

    function test_action_button_keeps_its_whole_label() {
        const b = make(action_component)
        const label = findChild(b, "button_label")
        const icon = findChild(b, "button_icon")
        compare(b.width, 24 + 20 + 5 + Math.ceil(label.implicitWidth))
        compare(label.width, Math.ceil(label.implicitWidth))
        compare(label.lineCount, 1)
        verify(label.visible)
        compare(icon.mapToItem(b, 0, 0).x, 12)
        compare(label.mapToItem(b, 0, 0).x, 12 + 25)
        compare(b.height, Math.max(20, label.height) + 10)
    }

    function test_action_button_narrower_than_its_label_wraps_it() {
        const b = make(action_component)
        const one_line = b.height
        b.width = 70
        const label = findChild(b, "button_label")
        compare(label.width, 70 - 49)
        verify(label.lineCount > 1)
        compare(b.height, label.height + 10)
        verify(b.height > one_line)
    }

    function test_action_button_without_icon_or_label() {
        const text_only = make(action_component, { icon: [] })
        compare(text_only.width, 24 + Math.ceil(findChild(text_only, "button_label").implicitWidth))
        compare(text_only.height, 38)
        const icon_only = make(action_component, { text: "" })
        compare(icon_only.width, 44)
    }

    // One activation table across the button-like elements.

    // The focusable item and the signal that tells one activation.
    function activation_host(kind) {
        if (kind === "action") { const b = make(action_component); return { item: b, acted: b.clicked } }
        if (kind === "check") { const c = make(check_component); return { item: c, acted: c.checkedChanged } }
        if (kind === "entry") { const e = make(entry_component); return { item: e.header, acted: e.expandedChanged } }
        const h = make(text_field_component)
        return { item: h.field.reveal_button, acted: h.field.revealedChanged }
    }

    function test_keyboard_activation_data() {
        const rows = []
        for (const kind of ["action", "check", "entry", "reveal"]) {
            rows.push({ tag: kind + " space", kind: kind, key: Qt.Key_Space, repeat: false, acts: 1 })
            rows.push({ tag: kind + " return", kind: kind, key: Qt.Key_Return, repeat: false, acts: 1 })
            rows.push({ tag: kind + " enter", kind: kind, key: Qt.Key_Enter, repeat: false, acts: 1 })
            rows.push({ tag: kind + " repeat", kind: kind, key: Qt.Key_Space, repeat: true, acts: 0 })
            rows.push({ tag: kind + " letter", kind: kind, key: Qt.Key_A, repeat: false, acts: 0 })
        }
        return rows
    }

    function test_keyboard_activation(data) {
        const h = activation_host(data.kind)
        let acts = 0
        h.acted.connect(() => acts++)
        h.item.forceActiveFocus()
        verify(h.item.activeFocus)
        TestHelper.send_key(h.item, data.key, data.repeat)
        compare(acts, data.acts)
    }

    // Check option and NCSI option

    function test_check_option_click_anywhere_and_disabled() {
        const c = make(check_component)
        mouseClick(c, 290, 15)
        verify(c.checked)
        verify(c.activeFocus)
        compare(findChild(c, "row").border.width, 0)
        mouseClick(c, 40, 15)
        verify(!c.checked)
        c.enabled = false
        mouseClick(c, 40, 15)
        c.Accessible.toggleAction()
        verify(!c.checked)
        compare(c.opacity, 0.5)
        verify(!c.activeFocusOnTab)
    }

    function test_check_box_colours_data() {
        return [
            { tag: "unchecked idle dark", scheme: SystemTheme.ColorScheme.Dark, checked: false, hover: false, fill: "transparent", border: "#808080" },
            { tag: "unchecked hover light", scheme: SystemTheme.ColorScheme.Light, checked: false, hover: true, fill: "#D6D6D6", border: "#333333" },
            { tag: "unchecked hover dark", scheme: SystemTheme.ColorScheme.Unknown, checked: false, hover: true, fill: "#292929", border: "#CCCCCC" },
            { tag: "checked idle", scheme: SystemTheme.ColorScheme.Light, checked: true, hover: false, fill: "#0C8CE9", border: "#0C8CE9" },
            { tag: "checked hover", scheme: SystemTheme.ColorScheme.Dark, checked: true, hover: true, fill: "#D90C8CE9", border: "#0C8CE9" },
        ]
    }

    function test_check_box_colours(data) {
        TestHelper.set_system_theme(data.scheme, "transparent")
        const c = make(check_component, { checked: data.checked })
        mouseMove(c, data.hover ? 100 : 400, 15)
        if (!data.hover) mouseMove(test, 590, 490)
        const box = findChild(c, "box")
        verify(Qt.colorEqual(box.color, data.fill), "fill " + box.color)
        verify(Qt.colorEqual(box.border.color, data.border), "border " + box.border.color)
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Dark, "transparent")
    }

    function test_disabled_control_ignores_the_pointer_data() {
        return [
            { tag: "action button", component: action_component },
            { tag: "primary action button", component: primary_component },
            { tag: "unchecked option", component: check_component, checked: false },
            { tag: "checked option", component: check_component, checked: true },
            { tag: "icon button", component: icon_button_component },
            { tag: "filled pill button", component: filled_pill_component },
            { tag: "plain pill button", component: plain_pill_component },
            { tag: "device-type drop-down", component: dropdown_component },
        ]
    }

    function test_disabled_control_ignores_the_pointer(data) {
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Light, "transparent")
        const props = { x: 10, y: 10, enabled: false }
        if (data.checked !== undefined) props.checked = data.checked
        const c = make(data.component, props)
        mouseMove(test, 599, 499)
        const idle = grabImage(c)
        mouseMove(c, c.width / 2, c.height / 2)
        verify(grabImage(c).equals(idle), "drawn as without the pointer")
        verify(!c.hovered)
        // Enabled again under the pointer, it shows its hover.
        c.enabled = true
        mouseMove(c, c.width / 2 + 1, c.height / 2)
        verify(c.hovered)
        const lit = grabImage(c)
        mouseMove(test, 599, 499)
        verify(!lit.equals(grabImage(c)), "drawn with its hover")
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Dark, "transparent")
    }

    function test_ncsi_option_needs_a_known_policy() {
        AppState.system_settings.ncsi_known = false
        const n = make(ncsi_component)
        verify(!n.interactive)
        mouseClick(n.option)
        n.option.Accessible.toggleAction()
        verify(!n.checked)
        AppState.system_settings.ncsi_known = true
        verify(n.interactive)
        mouseClick(n.option)
        verify(n.checked)
    }

    // Spin box

    function type_into(spin, text) {
        spin.field.input.forceActiveFocus()
        spin.field.input.selectAll()
        keyClick(Qt.Key_Delete)
        for (const ch of text) keyClick(ch)
    }

    function test_spin_box_typing_data() {
        return [
            { tag: "5 stands for the minimum", typed: "5", value: 10, text: "5" },
            { tag: "50", typed: "50", value: 50, text: "50" },
            { tag: "too large", typed: "4000", value: 3600, text: "3600" },
            { tag: "0 is off", typed: "0", value: 0, text: "0" },
            { tag: "letters refused", typed: "ab", value: 10, text: "" },
        ]
    }

    function test_spin_box_typing(data) {
        const spin = make(spin_component)
        type_into(spin, data.typed)
        compare(spin.value, data.value)
        compare(spin.text, data.text)
        spin.field.input.focus = false
        compare(spin.text, String(data.value))
    }

    function test_spin_box_commit_text_data() {
        return [
            { tag: "fraction rounds", text: "12.5", value: 13 },
            { tag: "below one", text: "0.4", value: 0 },
            { tag: "negative", text: "-5", value: 0 },
            { tag: "saturates", text: "99999999999", value: 3600 },
            { tag: "empty", text: "", value: 20 },
            { tag: "not a number", text: "abc", value: 20 },
            { tag: "hex", text: "0x10", value: 20 },
            { tag: "leading blank", text: " 12", value: 20 },
        ]
    }

    function test_spin_box_commit_text(data) {
        const spin = make(spin_component, { value: 20 })
        spin.commit_text(data.text, false)
        compare(spin.value, data.value)
    }

    function test_spin_box_steps_and_keys() {
        const spin = make(spin_component)
        spin.step(-1)
        compare(spin.value, 0)
        verify(!spin.decrement_enabled)
        spin.step(1)
        compare(spin.value, 10)
        spin.value = 3600
        verify(!spin.increment_enabled)
        spin.field.input.forceActiveFocus()
        const cursor = spin.field.input.cursorPosition
        TestHelper.send_key(spin.field.input, Qt.Key_Up, false)
        compare(spin.value, 3600)
        TestHelper.send_key(spin.field.input, Qt.Key_Down, false)
        TestHelper.send_key(spin.field.input, Qt.Key_Down, true)
        TestHelper.send_key(spin.field.input, Qt.Key_Down, true)
        compare(spin.value, 3597)
        compare(spin.field.input.cursorPosition, cursor)
        const inc = findChild(spin, "increment_button")
        inc.forceActiveFocus()
        TestHelper.send_key(inc, Qt.Key_Space, false)
        compare(spin.value, 3598)
        verify(spin.field.input.activeFocus)
    }

    function test_spin_box_wheel_only_while_focused() {
        const spin = make(spin_component, { value: 20 })
        mouseWheel(spin, 20, 17, 0, 120)
        compare(spin.value, 20)
        spin.field.input.forceActiveFocus()
        mouseWheel(spin, 20, 17, 0, 120)
        compare(spin.value, 21)
        mouseWheel(spin, 20, 17, 0, -360)
        compare(spin.value, 20)
    }

    function test_spin_box_external_values_and_disabled() {
        const spin = make(spin_component)
        type_into(spin, "5")
        spin.value = 10
        compare(spin.text, "5")
        spin.value = 20
        compare(spin.text, "20")
        spin.value = 5
        compare(spin.text, "5")
        spin.enabled = false
        spin.step(1)
        spin.commit_text("40", false)
        compare(spin.value, 5)
        compare(spin.AccessibleState.minimum, 0)
    }

    // Icons

    function test_icon_view_draws_a_changed_icon() {
        const changed = make(icon_component, { icon: Icons.chevron_right })
        const fresh = make(icon_component, { x: 40, icon: Icons.save })
        waitForRendering(changed)
        changed.icon = Icons.save
        waitForRendering(changed)
        const a = grabImage(changed)
        const b = grabImage(fresh)
        let same = 0
        let drawn = 0
        for (let y = 0; y < 20; ++y) {
            for (let x = 0; x < 20; ++x) {
                const pa = a.pixel(x, y)
                if (pa.a > 0) ++drawn
                if (Qt.colorEqual(pa, b.pixel(x, y))) ++same
            }
        }
        verify(drawn > 20)
        compare(same, 400)
    }

    // Black on white: each pixel counts as much of it as is covered.
    function covered_area(image, x0, size) {
        let area = 0
        for (let y = 0; y < size; ++y)
            for (let x = x0; x < x0 + size; ++x) area += 1 - image.pixel(x, y).r
        return area
    }
    function test_icon_without_stroke_width_has_no_outline_data() {
        return [{ tag: "15 px", size: 15 }, { tag: "30 px", size: 30 }]
    }
    function test_icon_without_stroke_width_has_no_outline(data) {
        const host = make(filled_mark_component, { size: data.size })
        verify(host.mark.stroke_width === 0)
        waitForRendering(host)
        let image = grabImage(host)
        tryVerify(() => {
            image = grabImage(host)
            return covered_area(image, 0, data.size) > 0
                   && covered_area(image, data.size + 10, data.size) > 0
        })
        const drawn = covered_area(image, 0, data.size)
        const filled = covered_area(image, data.size + 10, data.size)
        verify(filled > data.size * data.size / 3, "the mark is drawn: " + filled)
        fuzzyCompare(drawn, filled, 0.5)
    }

    // Text field and account form

    function test_account_form_keyboard_path() {
        const form = make(form_component)
        let accepted = 0
        form.accepted.connect(() => accepted++)
        form.focus_account_input()
        keyClick("1")
        keyClick("a")
        compare(form.account, "1")
        keyClick(Qt.Key_Return)
        verify(form.password_field.input.activeFocus)
        keyClick("x")
        compare(form.password, "x")
        compare(form.password_field.input.echoMode, TextInput.Password)
        keyClick(Qt.Key_Return)
        compare(accepted, 1)
    }

    // The masked text is wider than the plain one: once revealed, the plain text fits and
    // starts at the area's left edge, whether the pointer or the keyboard revealed it.
    function test_revealed_password_shows_from_its_start_data() {
        return [
            { tag: "pointer", width: 180, keyboard: false },
            { tag: "keyboard", width: 180, keyboard: true },
        ]
    }
    function test_revealed_password_shows_from_its_start(data) {
        const field = make(text_field_component).field
        field.width = data.width
        field.focus_input()
        for (const c of "P@ss word&1") keyClick(c)
        compare(field.text, "P@ss word&1")
        const input = field.input
        // The text's left edge against the text area's, which starts 12 px into the frame.
        const frame = findChild(field, "frame")
        const left = () => input.mapToItem(frame, 0, 0).x - 12
        verify(left() < 0, "the masked text overflows: " + left())
        if (data.keyboard) {
            keyClick(Qt.Key_Tab)
            verify(field.reveal_button.activeFocus)
            keyClick(Qt.Key_Space)
        } else {
            mouseClick(field.reveal_button)
        }
        verify(field.revealed)
        waitForRendering(field)
        verify(Math.ceil(input.contentWidth) + 1 <= field.area_width, input.contentWidth)
        compare(left(), 0)
        compare(input.width, field.area_width)
        // Masked again, it scrolls back to keep the caret in sight.
        field.focus_input()
        field.toggle_reveal()
        verify(!field.revealed)
        verify(left() < 0, "masked again: " + left())
    }

    function test_account_form_shares_the_spare_width_with_its_captions() {
        const form = make(form_component)
        const caption = Math.max(form.account_field.x, form.password_field.x) - 6
        verify(caption > 40)
        for (const field of [form.account_field, form.password_field]) {
            // The fields are as wide as the width the captions leave over, halved.
            fuzzyCompare(field.width, (400 - 6 - form.caption_width) / 2, 1)
            compare(field.x + field.width, 400)
            verify(field.height >= 34)
        }
    }

    function test_account_field_refuses_a_mixed_paste() {
        const form = make(form_component)
        let edits = 0
        form.account_field.edited.connect(() => edits++)
        form.account_field.input.forceActiveFocus()
        form.account_field.input.insert(0, "12 34")
        compare(form.account, "")
        compare(edits, 0)
    }

    function test_reveal_and_mask_again_when_focus_leaves() {
        const h = make(text_field_component)
        h.field.input.forceActiveFocus()
        keyClick("p")
        keyClick(Qt.Key_Tab)
        verify(h.field.reveal_button.activeFocus)
        TestHelper.send_key(h.field.reveal_button, Qt.Key_Space, false)
        verify(h.field.revealed)
        compare(h.field.reveal_button.Accessible.name, "隐藏密码")
        h.field.input.forceActiveFocus()
        verify(h.field.revealed)
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Tab)
        verify(h.next.activeFocus)
        verify(!h.field.revealed)
    }

    function test_tab_selects_all_but_focus_input_keeps_the_selection() {
        const h = make(text_field_component)
        h.field.text = "secret"
        h.next.forceActiveFocus()
        keyClick(Qt.Key_Backtab)
        keyClick(Qt.Key_Backtab)
        verify(h.field.input.activeFocus)
        compare(h.field.input.selectedText, "secret")
        h.next.forceActiveFocus()
        h.field.input.select(1, 2)
        h.field.focus_input()
        compare(h.field.input.selectedText, "e")
    }

    function test_focus_input_on_a_disabled_field_passes_focus_on() {
        const h = make(text_field_component)
        h.before.forceActiveFocus()
        h.field.enabled = false
        h.field.focus_input()
        verify(!h.before.activeFocus)
        verify(h.next.activeFocus)
        h.field.enabled = true
        h.field.focus_input()
        verify(h.field.input.activeFocus)
    }

    // The reveal button and the step buttons are one icon button with their own sizes.
    function test_icon_buttons_data() {
        return [
            { tag: "reveal", host: "field", name: "reveal_button", w: 34, h: 32, icon: 17.5, at: [8.25, 7.25], hover: 0.4 },
            { tag: "decrement", host: "spin", name: "decrement_button", w: 30, h: 30, icon: 15, at: [7.5, 7.5], hover: 0.35 },
            { tag: "increment", host: "spin", name: "increment_button", w: 30, h: 30, icon: 15, at: [7.5, 7.5], hover: 0.35 },
        ]
    }

    function test_icon_buttons(data) {
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Light, "transparent")
        const host = data.host === "field" ? make(text_field_component).field
                                           : make(spin_component, { value: 20 })
        const button = findChild(host, data.name)
        compare(button.width, data.w)
        compare(button.height, data.h)
        const icon = findChild(button, "icon")
        compare(icon.width, data.icon)
        fuzzyCompare(icon.stroke_width, data.icon / 12, 1e-6)
        const p = icon.mapToItem(button, 0, 0)
        compare([p.x, p.y], data.at)
        const ring = findChild(button, "focus_ring")
        compare([ring.x, ring.y, ring.width, ring.height], [3, 3, data.w - 6, data.h - 6])
        const fill = findChild(button, "fill")
        compare(fill.color.a, 0)
        mouseMove(button, data.w / 2, data.h / 2)
        tryVerify(() => Math.abs(fill.color.a - data.hover) < 0.01, 1000, "hover " + fill.color)
        verify(Qt.colorEqual(Qt.rgba(fill.color.r, fill.color.g, fill.color.b, 1), "#A6A6A6"))
        mouseMove(test, 599, 499)
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Dark, "transparent")
    }

    function test_disabled_field_takes_nothing() {
        const h = make(text_field_component)
        let edits = 0
        h.field.edited.connect(() => edits++)
        h.field.enabled = false
        h.field.focus_input()
        verify(!h.field.input.activeFocus)
        h.field.set_text("x")
        compare(h.field.text, "")
        compare(edits, 0)
        compare(h.field.opacity, 0.6)
    }

    // Level text, caption, reconnect options

    function test_level_text_data() {
        return [
            { tag: "info light", level: LogList.Level.Info, scheme: SystemTheme.ColorScheme.Light, label: "INFO", colour: "#595959", size: 12, box: 15 },
            { tag: "warn dark", level: LogList.Level.Warn, scheme: SystemTheme.ColorScheme.Dark, label: "WARN", colour: "#EBC180", size: 14, box: 17.5 },
            { tag: "error unknown", level: LogList.Level.Error, scheme: SystemTheme.ColorScheme.Unknown, label: "ERROR", colour: "#F2A0A9", size: 24, box: 30 },
        ]
    }

    function test_level_text(data) {
        TestHelper.set_system_theme(data.scheme, "transparent")
        const l = make(level_component, { level: data.level, font_size: data.size })
        compare(l.text, data.label)
        verify(Qt.colorEqual(findChild(l, "level_label").color, data.colour))
        const icon = findChild(l, "level_icon")
        compare(icon.width, data.box)
        fuzzyCompare(icon.stroke_width, data.box / 12, 1e-6)
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Dark, "transparent")
    }

    function test_level_text_wraps_long_text() {
        const l = make(level_component, { text: "x" })
        const one = l.height
        l.text = "长".repeat(200)
        verify(l.height > one * 2)
    }

    function test_field_caption_places_text_after_the_icon() {
        const c = make(caption_component)
        compare(findChild(c, "caption_text").x, 25)
        compare(c.height, Math.max(20, findChild(c, "caption_text").height))
    }

    function test_reconnect_options_rows_follow_the_system() {
        AppState.windows_or_macos = true
        const r = make(reconnect_component)
        compare(findChild(r, "range_hint").text, "（10 ~ 3600 秒，0 表示关闭）")
        verify(r.network_option.visible && r.wake_option.visible)
        compare(r.implicitHeight, 102)
        r.enabled = false
        compare(r.network_option.opacity, 0.5)
        compare(findChild(r, "range_hint").opacity, 1)
        AppState.windows_or_macos = false
        verify(!r.network_option.visible)
        tryCompare(r, "implicitHeight", 34)
        AppState.reconnect_interval_max = 600
        compare(findChild(r, "range_hint").text, "（10 ~ 600 秒，0 表示关闭）")
        compare(r.interval_box.AccessibleState.maximum, 600)
    }

    // Slim scroll bar, checked against the worked example

    function test_scroll_bar_worked_example() {
        const h = make(scroll_component)
        compare(h.bar.scroll_extent, 1000)
        fuzzyCompare(h.bar.thumb_length, 362 * 400 / 1400, 1e-9)
        fuzzyCompare(h.bar.thumb_travel, 362 - 362 * 400 / 1400, 1e-9)
        h.view.contentY = 500
        fuzzyCompare(h.bar.thumb_y, 19 + 0.5 * h.bar.thumb_travel, 1e-9)
        fuzzyCompare(h.bar.thumb_y, 148.29, 0.01)
        h.view.contentY = 0
        h.bar.begin_drag(100)
        h.bar.drag_to(110)
        fuzzyCompare(h.view.contentY, 38.67, 0.01)
    }

    function test_scroll_bar_limits_data() {
        return [
            { tag: "minimum thumb", height: 100, content: 5000, length: 16, travel: 46 },
            { tag: "short track", height: 54, content: 500, length: 16, travel: 0 },
            { tag: "no track", height: 38, content: 500, length: 0, travel: 0 },
        ]
    }

    function test_scroll_bar_limits(data) {
        const h = make(scroll_component, { height: data.height })
        h.content.height = data.content
        compare(h.bar.thumb_length, data.length)
        compare(h.bar.thumb_travel, data.travel)
    }

    function test_scroll_bar_thumb_keeps_to_the_track_while_its_length_moves_data() {
        return [
            { tag: "content grows", content: 4000 },
            { tag: "content shrinks", content: 600 },
        ]
    }
    function test_scroll_bar_thumb_keeps_to_the_track_while_its_length_moves(data) {
        Motion.enabled = true
        const h = make(scroll_component)
        const thumb = findChild(h.bar, "thumb")
        const before = thumb.height
        h.content.height = data.content
        h.view.contentY = data.content - 400
        // The track's share that the view shows of the new content.
        const after = 362 * 400 / data.content
        verify(Math.abs(after - before) > 20)
        // Frame by frame until the length arrives: at the bottom the thumb always ends where the
        // down arrow's 19 px begin.
        let frames = 0
        for (; frames < 200 && Math.abs(thumb.height - after) > 1e-6; ++frames) {
            fuzzyCompare(thumb.y + thumb.height, 400 - 19, 1e-6)
            wait(10)
        }
        verify(frames > 0, "the length moves over time")
        fuzzyCompare(thumb.height, after, 1e-6)
        fuzzyCompare(thumb.y + thumb.height, 400 - 19, 1e-6)
        h.view.contentY = 0
        compare(thumb.y, 19)
    }

    function test_scroll_bar_arrows_wheel_and_re_anchor() {
        const h = make(scroll_component)
        h.view.contentY = 995
        h.bar.step_down()
        compare(h.view.contentY, 1000)
        h.bar.step_up()
        compare(h.view.contentY, 990)
        verify(!h.bar.wheel_by(0))
        verify(h.bar.wheel_by(-5000))
        compare(h.view.contentY, 1000)
        h.view.contentY = 0
        h.bar.begin_drag(50)
        h.content.height = 2400
        h.bar.drag_to(60)
        compare(h.view.contentY, 0)
        h.bar.drag_to(70)
        verify(h.view.contentY > 0)
    }
}
