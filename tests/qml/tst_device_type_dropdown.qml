import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "DeviceTypeDropdown"
    width: 400
    height: 300
    when: windowShown

    Component {
        id: dropdown_component
        DeviceTypeDropdown {
            property var picks: []
            width: 132
            options: ["非手机", "手机"]
            current_index: 0
            accessible_label: "宿舍区上报设备类型"
            onSelected: (index) => { picks = picks.concat([index]) }
        }
    }
    Component {
        id: dorm_component
        DormZoneOptions { width: 457 }
    }

    function make(props) {
        return createTemporaryObject(dropdown_component, test.Window.window.contentItem,
                                     props || {})
    }

    function initTestCase() {
        TestHelper.install(WindowFrame)
    }

    function cleanup() {
        TestHelper.release_animations()
    }

    function init() {
        Motion.enabled = false
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Dark, "transparent")
        WindowEventState.focus_visible = false
    }

    // Each row: list open before, key, whether it is auto-repeated; then open after, the
    // highlighted entry, and the model indexes picked.
    function test_keys_data() {
        return [
            { tag: "closed Up opens", open: false, key: Qt.Key_Up, open_after: true, highlighted: 0, picks: [] },
            { tag: "closed Down opens", open: false, key: Qt.Key_Down, open_after: true, highlighted: 0, picks: [] },
            { tag: "open Down with one entry", open: true, key: Qt.Key_Down, open_after: true, highlighted: 0, picks: [] },
            { tag: "open Up with one entry", open: true, key: Qt.Key_Up, open_after: true, highlighted: 0, picks: [] },
            { tag: "open Escape closes", open: true, key: Qt.Key_Escape, open_after: false, highlighted: 0, picks: [] },
            { tag: "open Return picks", open: true, key: Qt.Key_Return, open_after: false, highlighted: 0, picks: [1] },
            { tag: "open Space picks", open: true, key: Qt.Key_Space, open_after: false, highlighted: 0, picks: [1] },
            { tag: "open repeated Return", open: true, key: Qt.Key_Return, repeat: true, open_after: true, highlighted: 0, picks: [] },
            { tag: "closed Return opens", open: false, key: Qt.Key_Return, open_after: true, highlighted: 0, picks: [] },
            { tag: "closed repeated Space", open: false, key: Qt.Key_Space, repeat: true, open_after: false, highlighted: 0, picks: [] },
        ]
    }
    function test_keys(data) {
        const d = make()
        d.box.forceActiveFocus()
        if (data.open) d.open_dropdown_list()
        compare(d.list_open, data.open)
        TestHelper.send_key(d.box, data.key, data.repeat || false)
        compare(d.list_open, data.open_after)
        compare(d.highlighted_index, data.highlighted)
        compare(d.picks, data.picks)
    }

    function test_escape_on_a_closed_list_travels_on() {
        const outer = createTemporaryObject(escape_catcher, test.Window.window.contentItem)
        outer.dropdown.box.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(outer.escapes, 1)
        outer.dropdown.open_dropdown_list()
        keyClick(Qt.Key_Escape)
        compare(outer.escapes, 1, "taken by the open list")
        compare(outer.dropdown.list_open, false)
    }
    Component {
        id: escape_catcher
        FocusScope {
            property int escapes: 0
            property alias dropdown: inner
            width: 200
            height: 100
            Keys.onEscapePressed: escapes += 1
            DeviceTypeDropdown { id: inner; width: 132; options: ["非手机", "手机"]; current_index: 0 }
        }
    }

    function test_list_leaves_out_the_current_choice() {
        const d = make({ current_index: 1 })
        compare(d.current_text, "手机")
        d.open_dropdown_list()
        compare(d.list_count, 1)
        const entry = findChild(d, "entry")
        compare(entry.text, "非手机")
        compare(d.height, 30 + 34)
        compare(entry.mapToItem(d, 0, 0).y, 30)
        mouseClick(entry)
        compare(d.picks, [0])
        compare(d.list_open, false)
        compare(d.height, 30)
    }

    function test_no_current_choice_lists_every_option() {
        const d = make({ current_index: -1 })
        compare(d.current_text, "")
        d.open_dropdown_list()
        compare(d.list_count, 2)
        d.highlighted_index = 1
        d.choose_dropdown_option(d.highlighted_index)
        compare(d.picks, [1])
    }

    function test_single_current_option_is_inert() {
        const d = make({ options: ["手机"], current_index: 0 })
        compare(d.interactive, false)
        compare(d.box.enabled, false)
        compare(d.children[0].opacity, 0.5)
        mouseClick(d.box)
        compare(d.list_open, false)
        d.open_dropdown_list()
        compare(d.list_open, false)
    }

    function test_list_closes_on_focus_loss_disabling_and_a_new_choice_data() {
        return [
            { tag: "focus loss", act: (d) => {
                createTemporaryQmlObject("import QtQuick; Item {}", d.parent).forceActiveFocus()
            } },
            { tag: "disabled", act: (d) => { d.enabled = false } },
            { tag: "current changes", act: (d) => { d.current_index = 1 } },
            { tag: "toggle", act: (d) => d.toggle() },
        ]
    }
    function test_list_closes_on_focus_loss_disabling_and_a_new_choice(data) {
        const d = make()
        mouseClick(d.box)
        compare(d.list_open, true)
        verify(d.box.activeFocus, "a click focuses the box")
        data.act(d)
        compare(d.list_open, false)
    }

    function test_focus_ring_follows_focus_visible() {
        const d = make()
        const ring = findChild(d, "focus_ring")
        d.box.forceActiveFocus()
        compare(ring.visible, false)
        WindowEventState.focus_visible = true
        compare(ring.visible, true)
        compare(ring.width, d.width - 6)
        compare(ring.height, 24)
        d.enabled = false
        compare(ring.visible, false)
    }

    // The hover fill is clipped to the rounded frame: the corners outside the border, where the
    // white test window shows through, stay as they were, in both schemes.
    function test_hover_fill_stays_inside_the_border_data() {
        return [
            { tag: "dark", scheme: SystemTheme.ColorScheme.Dark, border: "#404040" },
            { tag: "light", scheme: SystemTheme.ColorScheme.Light, border: "#D6D6D6" },
        ]
    }
    function test_hover_fill_stays_inside_the_border(data) {
        TestHelper.set_system_theme(data.scheme, "transparent")
        mouseMove(test, 390, 290)
        const d = make({ x: 20, y: 20 })
        waitForRendering(d)
        const resting = grabImage(d)
        mouseMove(d.box, 60, 15)
        waitForRendering(d)
        const hovered = grabImage(d)
        verify(!Qt.colorEqual(hovered.pixel(80, 15), resting.pixel(80, 15)), "no hover shown")
        for (const [x, y] of [[66, 0], [66, 29], [0, 15], [131, 15]]) {
            const p = hovered.pixel(x, y)
            verify(Qt.colorEqual(p, data.border), "border at " + x + ", " + y + ": " + p)
        }
        let outside = 0
        for (let y = 0; y < 30; ++y) {
            for (let x = 0; x < 132; ++x) {
                const before = resting.pixel(x, y)
                if (!Qt.colorEqual(before, "white")) continue
                ++outside
                if (!Qt.colorEqual(hovered.pixel(x, y), before))
                    fail("changed at " + x + ", " + y + ": became " + hovered.pixel(x, y))
            }
        }
        verify(outside >= 4, "corner pixels outside the border: " + outside)
    }

    // A keyboard user moving through the open list, and a pointer over the box, see where they
    // are in either scheme.
    function test_highlight_stands_apart_from_the_frame_data() {
        return [
            { tag: "dark, highlighted entry", scheme: SystemTheme.ColorScheme.Dark, entry: true },
            { tag: "light, highlighted entry", scheme: SystemTheme.ColorScheme.Light, entry: true },
            { tag: "dark, hovered box", scheme: SystemTheme.ColorScheme.Dark, entry: false },
            { tag: "light, hovered box", scheme: SystemTheme.ColorScheme.Light, entry: false },
        ]
    }
    function test_highlight_stands_apart_from_the_frame(data) {
        TestHelper.set_system_theme(data.scheme, "transparent")
        mouseMove(test, 390, 290)
        const d = make({ x: 20, y: 20 })
        waitForRendering(d)
        if (data.entry) {
            d.box.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(d.list_open, true)
            compare(entry_at(d, 0).highlighted, true)
            waitForRendering(d)
            const image = grabImage(d)
            // The frame's own fill shows left of the entry and in the list's bottom padding.
            const fill = image.pixel(110, 45)
            verify(!Qt.colorEqual(fill, image.pixel(2, 45)),
                   "highlight " + fill + " on the frame " + image.pixel(2, 45))
            verify(!Qt.colorEqual(fill, image.pixel(110, 61)), "on the list's padding")
        } else {
            const resting = grabImage(d)
            mouseMove(d.box, 60, 15)
            waitForRendering(d)
            const fill = grabImage(d).pixel(80, 15)
            verify(!Qt.colorEqual(fill, resting.pixel(80, 15)),
                   "hover " + fill + " on the frame " + resting.pixel(80, 15))
        }
    }

    function entry_at(d, position) {
        const column = findChild(d, "list").children[0]
        for (let i = 0; i < column.children.length; ++i) {
            const c = column.children[i]
            if (c.objectName === "entry" && c.index === position) return c
        }
        return null
    }

    // The pointer resting on an entry as the list closes, or passing over the closing list:
    // the entry does not stay or become lit.
    function test_closing_list_shows_no_hover_data() {
        return [
            { tag: "resting", resting: true },
            { tag: "passing", resting: false },
        ]
    }
    function test_closing_list_shows_no_hover(data) {
        TestHelper.set_system_theme(SystemTheme.ColorScheme.Light, "transparent")
        mouseMove(test, 390, 290)
        const d = make({ x: 20, y: 20, current_index: -1 })
        d.box.forceActiveFocus()
        d.open_dropdown_list()
        const entry = entry_at(d, 1)
        compare(entry.highlighted, false)
        // The middle of what the list still shows of the entry, in the test's window.
        const shown_point = () => {
            const r = entry.mapToItem(test, 0, 0, entry.width, entry.height)
            const top = Math.max(r.y, 20 + 30)
            const bottom = Math.min(r.y + r.height, 20 + 30 + d.list_height)
            verify(bottom - top >= 2, "entry shown from " + top + " to " + bottom)
            return [Math.round(r.x + 100), Math.floor((top + bottom) / 2)]
        }
        waitForRendering(d)
        let [x, y] = shown_point()
        let lit = null
        if (data.resting) {
            mouseMove(test, x, y)
            waitForRendering(d)
            const image = grabImage(test)
            lit = image.pixel(x, y)
            verify(!Qt.colorEqual(lit, image.pixel(22, y)), "lit on the frame while open")
        }
        Motion.enabled = true
        TestHelper.hold_animations()
        keyClick(Qt.Key_Escape)
        TestHelper.advance_animations(30);
        [x, y] = shown_point()
        const before = grabImage(test).pixel(x, y)
        if (!data.resting) mouseMove(test, x, y)
        const fill = grabImage(test).pixel(x, y)
        const closing_height = d.list_height
        TestHelper.release_animations()
        verify(closing_height > 0 && closing_height < 64, "closing: " + closing_height)
        if (data.resting)
            verify(!Qt.colorEqual(fill, lit), "still lit: " + fill)
        else
            verify(Qt.colorEqual(fill, before), before + " became " + fill)
        tryCompare(d, "list_height", 0)
    }

    Component {
        id: page_component
        SettingsPage { width: 472; height: 300; active: true }
    }

    // The drop-down is the last control of the settings view; opened there, by keyboard or by
    // pointer, with transitions or without, the view scrolls until the whole frame shows.
    function test_opening_at_the_bottom_of_the_view_shows_the_whole_frame_data() {
        return [
            { tag: "keyboard, animated", keyboard: true, motion: true },
            { tag: "pointer, animated", keyboard: false, motion: true },
            { tag: "keyboard, animations off", keyboard: true, motion: false },
            { tag: "pointer, animations off", keyboard: false, motion: false },
        ]
    }
    function test_opening_at_the_bottom_of_the_view_shows_the_whole_frame(data) {
        Motion.enabled = data.motion
        const page = createTemporaryObject(page_component, test.Window.window.contentItem)
        const view = page.settings_view.flickable
        const d = page.form.dorm_zone_options.device_type_dropdown
        const frame = findChild(d, "frame")
        waitForRendering(page)
        verify(view.contentHeight > view.height)
        view.contentY = view.contentHeight - view.height
        const shown = () => frame.mapToItem(view, 0, 0, frame.width, frame.height)
        const before = shown()
        verify(before.y + before.height > view.height - 1, "the box at the bottom: " + before.y)
        if (data.keyboard) {
            d.box.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
        } else {
            mouseClick(d.box)
        }
        compare(d.list_open, true)
        tryCompare(frame, "height", 64)
        tryVerify(() => shown().y >= -0.5 && shown().y + shown().height <= view.height + 0.5,
                  2000, "frame at " + shown().y + ".." + (shown().y + shown().height)
                  + " of " + view.height)
    }

    function test_accessible_press_toggles() {
        const d = make()
        d.box.Accessible.pressAction()
        compare(d.list_open, true)
        d.box.Accessible.pressAction()
        compare(d.list_open, false)
    }

    function test_dorm_options_edit_their_two_values() {
        const dorm = createTemporaryObject(dorm_component, test.Window.window.contentItem)
        const d = dorm.device_type_dropdown
        compare(d.current_text, "非手机")
        compare(d.width, 132)
        compare(d.mapToItem(dorm, 0, 0).y, 34)
        d.open_dropdown_list()
        compare(findChild(d, "entry").text, "手机")
        tryCompare(dorm, "implicitHeight", 30 + 4 + 64)
        keyClick(Qt.Key_Return)
        compare(dorm.phone_device, true)
        compare(d.current_text, "手机")
        tryCompare(dorm, "implicitHeight", 64)
        mouseClick(dorm.seamless_option)
        compare(dorm.seamless_auth, true)
        dorm.enabled = false
        compare(d.interactive, false)
        compare(dorm.seamless_option.opacity, 0.5)
    }
}
