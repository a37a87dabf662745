import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "Logs"
    width: 480
    height: 400
    when: windowShown

    Component {
        id: page_component
        LogsPage { width: 472; height: 300 }
    }

    // The page below a strip it must not cover, as the navigation strip lies above it.
    Component {
        id: placed_component
        Item {
            property alias page: page
            width: 472
            height: 400
            LogsPage { id: page; y: 60; width: 472; height: 280 }
        }
    }

    function initTestCase() {
        TestHelper.install(WindowFrame)
        TestHelper.attach_shell(test)
    }

    function init() {
        Motion.enabled = false
        TestHelper.start_log_feed()
    }

    function make() { return createTemporaryObject(page_component, test.Window.window.contentItem) }

    // The entries in list order (the empty text is not one).
    function entries(page) {
        const list = page.view.contentItem.children[0]
        const out = []
        for (let i = 0; i < list.children.length; ++i) {
            const c = list.children[i]
            if (c.entry !== undefined) out.push(c)
        }
        out.sort((a, b) => a.y - b.y)
        return out
    }

    function messages(page) { return entries(page).map((e) => e.entry.message) }

    // Every row placed below the one before it.
    function laid_out(page, count) {
        const e = entries(page)
        if (e.length !== count) return false
        for (let i = 1; i < e.length; ++i) if (e[i].y <= e[i - 1].y) return false
        return true
    }

    function test_empty_shows_the_empty_text_and_no_bar() {
        const page = make()
        verify(findChild(page, "empty_text").visible)
        compare(findChild(page, "empty_text").text, "暂无日志")
        verify(!page.scroll_bar.visible)
    }

    function test_newest_first_and_expanded_kept_across_inserts() {
        const page = make()
        TestHelper.send_log_record(0, "first", "", "", 0)
        tryCompare(page, "row_count", 1)
        const first = entries(page)[0]
        mouseClick(first.header)
        tryVerify(() => first.expanded)
        TestHelper.send_log_record(1, "second", "", "", 0)
        tryCompare(page, "row_count", 2)
        tryVerify(() => laid_out(page, 2))
        compare(messages(page), ["second", "first"])
        const now = entries(page)
        compare(now[1], first)
        verify(now[1].expanded)
        verify(!now[0].expanded)
        verify(!findChild(page, "empty_text").visible)
    }

    function test_row_cap_drops_the_oldest_and_snapshot_resets() {
        const page = make()
        TestHelper.send_log_snapshot(100)
        tryCompare(page, "row_count", 100)
        // New rows take their places at the next polish; until then they all sit at y 0.
        tryVerify(() => laid_out(page, 100))
        const kept = entries(page)[0]
        compare(kept.entry.message, "snapshot 0")
        mouseClick(kept.header)
        tryVerify(() => kept.expanded)
        TestHelper.send_log_record(2, "newest", "", "", 0)
        tryVerify(() => messages(page)[0] === "newest")
        compare(page.row_count, 100)
        tryVerify(() => laid_out(page, 100) && messages(page)[1] === "snapshot 0"
                  && messages(page)[99] === "snapshot 98")
        tryVerify(() => entries(page)[1].expanded)
        verify(entries(page)[1] === kept)
        TestHelper.send_log_snapshot(3)
        tryCompare(page, "row_count", 3)
        tryVerify(() => laid_out(page, 3))
        compare(messages(page), ["snapshot 0", "snapshot 1", "snapshot 2"])
        verify(entries(page).every((e) => !e.expanded))
        TestHelper.send_log_snapshot(0)
        tryCompare(page, "row_count", 0)
        verify(findChild(page, "empty_text").visible)
    }

    function test_source_line_data() {
        return [
            { tag: "no file", file: "", line: 5, shown: false, text: "" },
            { tag: "line 0", file: "src\\app\\mod", line: 0, shown: true, text: "abc1234 src\\app\\mod" },
            { tag: "negative line", file: "a.c", line: -1, shown: true, text: "abc1234 a.c" },
            { tag: "line 42", file: "a.c", line: 42, shown: true, text: "abc1234 a.c:42" },
        ]
    }

    function test_source_line(data) {
        const page = make()
        TestHelper.send_log_record(2, "boom", "the detail", data.file, data.line)
        tryCompare(page, "row_count", 1)
        const e = entries(page)[0]
        const source = findChild(e, "source")
        compare(source.visible, data.shown)
        if (data.shown) compare(source.text, data.text)
        compare(findChild(e, "detail").text, "the detail")
        compare(e.header.Accessible.name, "2024/3/9 08:05:07 ERROR boom")
    }

    function test_entry_opens_and_closes_by_key() {
        const page = make()
        TestHelper.send_log_record(0, "m", "d", "f", 1)
        tryCompare(page, "row_count", 1)
        const e = entries(page)[0]
        compare(findChild(e, "body").height, 0)
        e.header.forceActiveFocus()
        TestHelper.send_key(e.header, Qt.Key_Return, false)
        TestHelper.send_key(e.header, Qt.Key_Return, true)
        verify(e.expanded)
        verify(findChild(e, "body").height > 12)
        compare(findChild(e, "chevron").rotation, 90)
        e.header.Accessible.pressAction()
        verify(!e.expanded)
        compare(findChild(e, "body").height, 0)
    }

    function test_long_message_wraps_only_when_open() {
        const page = make()
        TestHelper.send_log_record(0, "x".repeat(400), "", "", 0)
        tryCompare(page, "row_count", 1)
        const e = entries(page)[0]
        compare(e.header.height, 36)
        verify(findChild(e, "message").truncated)
        mouseClick(e.header)
        verify(e.header.height > 36)
    }

    // A scrolled list draws rows and takes clicks only inside the page's own rectangle.
    function test_scrolled_rows_stay_inside_the_page() {
        const host = createTemporaryObject(placed_component, test.Window.window.contentItem)
        const page = host.page
        TestHelper.send_log_snapshot(30)
        tryVerify(() => laid_out(page, 30))
        page.view.contentY = 200
        const above = entries(page).filter((e) => e.mapToItem(host, 0, 0).y < 60)
        verify(above.length > 3, "rows above the page: " + above.length)
        const last = entries(page)[29]
        page.view.contentY = 0
        verify(last.mapToItem(host, 0, 0).y > 340)

        page.view.contentY = 200
        waitForRendering(host)
        const image = grabImage(host)
        const clear = image.pixel(host.width - 2, 2)
        for (let y = 0; y < 60; y += 2)
            for (let x = 0; x < host.width; x += 3)
                if (!Qt.colorEqual(image.pixel(x, y), clear))
                    fail("drawn above the page at " + x + ", " + y + ": " + image.pixel(x, y))
        page.view.contentY = 0
        waitForRendering(host)
        const below = grabImage(host)
        for (let y = 342; y < host.height; y += 2)
            for (let x = 0; x < host.width; x += 3)
                if (!Qt.colorEqual(below.pixel(x, y), clear))
                    fail("drawn below the page at " + x + ", " + y)

        page.view.contentY = 200
        mouseClick(host, 100, 20)
        mouseClick(host, 100, 50)
        page.view.contentY = 0
        mouseClick(host, 100, 360)
        mouseClick(host, 100, 390)
        verify(entries(page).every((e) => !e.expanded))
        // Inside the page the rows still open.
        mouseClick(host, 100, 80)
        verify(entries(page).some((e) => e.expanded))
    }
}
