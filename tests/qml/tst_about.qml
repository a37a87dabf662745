import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

TestCase {
    id: test
    name: "About"
    width: 720
    height: 480
    when: windowShown

    readonly property string failure_text: "打开失败，请检查系统的默认应用。"

    Component {
        id: page_component
        AboutPage { width: 672; height: 380; active: true }
    }

    function make(props) {
        const page = createTemporaryObject(page_component, test.Window.window.contentItem, props)
        waitForRendering(page)
        return page
    }
    function find(root, name) { return findChild(root, name) }
    function link(page, label) { return find(page, "link_" + label) }
    function panel(page) { return find(page, "update_panel").item }
    // A present section of the panel, or null.
    function section(page, name) {
        const s = find(panel(page), name + "_section")
        if (!s || !s.visible) return null
        return s.item !== undefined ? s.item : s
    }
    function bottom_of(item) { return item.y + item.height }
    function in_page(page, item) { return item.mapToItem(page, 0, 0) }

    function initTestCase() {
        TestHelper.install(WindowFrame)
        TestHelper.attach_shell(test)
        AppInfo.version = "0.0.8"
    }

    function init() {
        Motion.enabled = false
        TestHelper.set_system_theme(1, "#3478DF")
        TestHelper.reset_counts()
        WindowEventState.focus_visible = false
        AppState.connection_status = AppState.ConnectionState.Connecting
        UpdateView.enabled = true
        UpdateView.phase = UpdateView.UpdatePhase.Idle
        UpdateView.error_message = ""
        TestHelper.set_release("", "")
        TestHelper.set_download_progress("", "", 0, false)
    }

    function test_header_shows_name_version_and_author() {
        const page = make({})
        const header = find(page, "header")
        const title = find(header, "title")
        compare(header.y, 0)
        compare(header.width, 657)
        compare(title.text, "Varsa Net Client")
        compare(title.font.pixelSize, 24)
        compare(title.font.weight, 600)
        compare(find(header, "version_text").text, "0.0.8 by ")
        compare(find(header, "version_text").font.pixelSize, 20)
        compare(find(header, "author_name").text, " Dessa")
        const avatar = find(header, "avatar")
        compare(avatar.width, 25)
        compare(avatar.height, 25)
        compare(avatar.status, Image.Ready)
        compare(avatar.Accessible.role, Accessible.Graphic)
        // Title and version row are each centred on their own.
        const row = find(header, "version_row")
        fuzzyCompare(title.x + title.width / 2, 657 / 2, 0.6)
        fuzzyCompare(row.x + row.width / 2, 657 / 2, 0.6)
        compare(row.y, title.height + 5)
        compare(title.color, Qt.color("#F7F7F7"))
    }

    function test_author_opens_its_site_even_while_inactive_and_shows_no_error() {
        const page = make({ active: false })
        TestHelper.open_succeeds = false
        mouseClick(find(page, "author_name"))
        compare(TestHelper.opened_addresses, [WebLinks.author_site])
        compare(page.link_error_text, "")
        mouseClick(find(page, "version_text"))
        compare(TestHelper.opened_addresses.length, 1)
    }

    function test_links_open_their_addresses() {
        const page = make({})
        const labels = ["文档", "GitHub", "Issues", "联系 Dessa"]
        const addresses = [WebLinks.documentation, WebLinks.repository, WebLinks.issues,
                           WebLinks.contact]
        for (let i = 0; i < 4; ++i) {
            const b = link(page, labels[i])
            compare(b.height, 30)
            compare(b.width, Math.ceil(find(b, "button_label").implicitWidth) + 40)
            compare(find(b, "face").radius, 18)
            compare(find(b, "button_label").font.pixelSize, 14)
            compare(b.Accessible.name, labels[i])
            mouseClick(b)
            compare(TestHelper.opened_addresses[i], addresses[i])
            verify(b.activeFocus)
            verify(!find(b, "focus_ring").visible)
        }
        // Four buttons 4 px apart, the group centred in the row.
        const first = in_page(page, link(page, "文档"))
        const last_button = link(page, "联系 Dessa")
        const last = in_page(page, last_button)
        for (let i = 1; i < 4; ++i) {
            const prev = link(page, labels[i - 1])
            compare(in_page(page, link(page, labels[i])).x, in_page(page, prev).x + prev.width + 4)
        }
        fuzzyCompare(first.x, 657 - (last.x + last_button.width), 1.01)
        compare(find(page, "link_row").y, bottom_of(find(page, "header")) + 15)
        compare(find(page, "update_panel").item, null)
    }

    function test_failed_open_shows_the_notice_and_a_success_removes_it() {
        const page = make({})
        TestHelper.open_succeeds = false
        mouseClick(link(page, "Issues"))
        compare(page.link_error_text, failure_text)
        waitForRendering(page)
        const notice = find(page, "link_error_notice")
        verify(notice.visible)
        compare(notice.text, failure_text)
        compare(notice.level, 2)
        compare(notice.y, bottom_of(find(page, "link_row")) + 15)
        compare(notice.width, 657)
        mouseClick(link(page, "GitHub"))
        compare(page.link_error_text, failure_text)
        TestHelper.open_succeeds = true
        mouseClick(link(page, "文档"))
        verify(!notice.visible)
        compare(page.link_error_text, "")
    }

    function test_inactive_page_dims_links_and_ignores_them() {
        const page = make({ active: false })
        const b = link(page, "Issues")
        compare(b.opacity, 0.5)
        mouseClick(b)
        b.Accessible.pressAction()
        TestHelper.send_key(b, Qt.Key_Space, false)
        compare(TestHelper.opened_addresses.length, 0)
        verify(!b.activeFocus)
        page.active = true
        compare(b.opacity, 1)
        b.Accessible.pressAction()
        compare(TestHelper.opened_addresses, [WebLinks.issues])
    }

    function test_keyboard_opens_once_and_shows_the_ring() {
        const page = make({})
        const b = link(page, "文档")
        b.forceActiveFocus(Qt.TabFocusReason)
        WindowEventState.focus_visible = true
        const ring = find(b, "focus_ring")
        verify(ring.visible)
        compare(ring.radius, 15)
        compare(ring.x, 3)
        compare(ring.height, 24)
        compare(ring.border.color, Qt.color("#82B1F8"))
        compare(find(b, "button_label").color, Qt.color("#F7F7F7"))
        TestHelper.send_key(b, Qt.Key_Return, false)
        TestHelper.send_key(b, Qt.Key_Return, true)
        TestHelper.send_key(b, Qt.Key_A, false)
        compare(TestHelper.opened_addresses, [WebLinks.documentation])
        page.active = false
        verify(!ring.visible)
    }

    function test_link_colours_follow_hover_and_scheme() {
        TestHelper.set_system_theme(2, "#3478DF")
        const page = make({})
        const b = link(page, "GitHub")
        compare(find(b, "button_label").color, Qt.color("#595959"))
        mouseMove(b, 10, 10)
        compare(find(b, "face").color, Qt.color("#F3F3F3"))
        compare(find(b, "button_label").color, Qt.color("#080808"))
        mouseMove(page, 5, 370)
        compare(find(b, "face").color.a, 0)
    }

    function test_panel_appears_online_between_header_and_links() {
        const page = make({})
        const row = find(page, "link_row")
        const before = row.y
        AppState.connection_status = AppState.ConnectionState.Online
        waitForRendering(page)
        const p = find(page, "update_panel")
        verify(p.item !== null)
        compare(p.y, bottom_of(find(page, "header")) + 15)
        compare(row.y, bottom_of(p) + 15)
        compare(p.width, 657)
        compare(p.item.Accessible.name, "软件更新")
        // Idle: only the check button; 4 px above and below it.
        compare(find(p.item, "actions_section").y, 4)
        compare(p.height, 4 + 30 + 4)
        verify(find(p.item, "check_button") !== null)
        compare(find(p.item, "download_button"), null)
        AppState.connection_status = AppState.ConnectionState.Connecting
        compare(find(page, "update_panel").item, null)
        waitForRendering(page)
        compare(row.y, before)
    }

    function test_sections_follow_the_phase_data() {
        return [
            { tag: "idle", phase: UpdateView.UpdatePhase.Idle, status: "", spinner: false, progress: false, buttons: ["check"] },
            { tag: "checking", phase: UpdateView.UpdatePhase.Checking, status: "正在检查更新", spinner: true, progress: false, buttons: [] },
            { tag: "up to date", phase: UpdateView.UpdatePhase.UpToDate, status: "当前已是最新版本", spinner: false, progress: false, buttons: ["check"] },
            { tag: "available", phase: UpdateView.UpdatePhase.UpdateAvailable, status: "", spinner: false, progress: false, buttons: ["download"] },
            { tag: "downloading", phase: UpdateView.UpdatePhase.Downloading, status: "正在下载更新", spinner: false, progress: true, buttons: [] },
            { tag: "verifying", phase: UpdateView.UpdatePhase.VerifyingSignature, status: "正在验证签名", spinner: true, progress: false, buttons: [] }
        ]
    }
    function test_sections_follow_the_phase(data) {
        AppState.connection_status = AppState.ConnectionState.Online
        UpdateView.phase = data.phase
        const page = make({})
        const status = section(page, "status")
        compare(status === null ? "" : find(status, "status_text").text, data.status)
        compare(status !== null && find(status, "status_spinner") !== null, data.spinner)
        compare(section(page, "progress") !== null, data.progress)
        const names = ["download", "release_page", "check"]
        for (const n of names)
            compare(find(panel(page), n + "_slot").item !== null, data.buttons.indexOf(n) >= 0, n)
        compare(section(page, "actions") !== null, data.buttons.length > 0)
    }

    function test_spinner_is_kept_from_checking_to_verifying() {
        AppState.connection_status = AppState.ConnectionState.Online
        UpdateView.phase = UpdateView.UpdatePhase.Checking
        const page = make({})
        const spinner = find(section(page, "status"), "status_spinner")
        compare(spinner.size, 15)
        compare(spinner.brush, Qt.color("#82B1F8"))
        UpdateView.phase = UpdateView.UpdatePhase.VerifyingSignature
        compare(find(section(page, "status"), "status_spinner"), spinner)
    }

    function test_offered_update_downloads_and_opens_the_release_page() {
        UpdateView.phase = UpdateView.UpdatePhase.UpdateAvailable
        TestHelper.set_release("https://example.test/Dessa/tarvo/releases/tag/v0.0.9", "v0.0.9")
        const page = make({})
        const p = panel(page)
        const version = section(page, "version")
        compare(version.Accessible.name, "可从 0.0.8 更新到 v0.0.9")
        compare(find(version, "current_version").text, "0.0.8")
        compare(find(version, "offered_version").font.weight, 600)
        const download = find(p, "download_button")
        const release = find(p, "release_page_button")
        compare(find(download, "face").color, Qt.color("#2C6ED1"))
        compare(download.width, Math.ceil(find(download, "button_label").implicitWidth) + 24)
        compare(release.width, Math.ceil(find(release, "button_label").implicitWidth) + 24 + 22.5)
        // The pair sits centred, 5 px apart, download first.
        const d = download.mapToItem(p, 0, 0)
        const r = release.mapToItem(p, 0, 0)
        compare(r.x, d.x + download.width + 5)
        fuzzyCompare(d.x, 657 - (r.x + release.width), 1.01)
        mouseClick(download)
        compare(TestHelper.downloads, 1)
        // The address is the one current when the button acts.
        TestHelper.set_release("https://example.test/Dessa/tarvo/releases/tag/v0.1.0", "v0.1.0")
        TestHelper.open_succeeds = false
        mouseClick(find(p, "release_page_button"))
        compare(TestHelper.opened_addresses, ["https://example.test/Dessa/tarvo/releases/tag/v0.1.0"])
        // The failure shows on the page, below the links, not in the panel.
        waitForRendering(page)
        const notice = find(page, "link_error_notice")
        verify(notice.visible)
        compare(notice.y, bottom_of(find(page, "link_row")) + 15)
        verify(find(p, "update_error") === null || !find(p, "error_section").visible)
        UpdateView.enabled = false
        compare(find(p, "download_slot").item, null)
    }

    function test_inactive_panel_buttons_do_nothing() {
        UpdateView.phase = UpdateView.UpdatePhase.UpToDate
        AppState.connection_status = AppState.ConnectionState.Online
        const page = make({ active: false })
        const check = find(panel(page), "check_button")
        compare(check.opacity, 0.5)
        mouseClick(check)
        check.Accessible.pressAction()
        compare(TestHelper.update_checks, 0)
        page.active = true
        mouseClick(check)
        compare(TestHelper.update_checks, 1)
    }

    function test_download_progress_shows_the_share_and_the_speed() {
        UpdateView.phase = UpdateView.UpdatePhase.Downloading
        TestHelper.set_download_progress("1.5 MiB / 3.0 MiB（50%）", "512.0 KiB/s", 0.5, true)
        const page = make({})
        const block = section(page, "progress")
        const bar = find(block, "progress_bar")
        compare(bar.width, 280)
        fuzzyCompare(bar.x, (657 - 280) / 2, 0.01)
        compare(bar.height, 4)
        compare(find(block, "progress_fill").width, 140)
        compare(find(block, "progress_fill").x, 0)
        compare(bar.Accessible.name, "下载进度")
        compare(block.value_text, "0.5")
        compare(find(block, "progress_text").text, "1.5 MiB / 3.0 MiB（50%）")
        const rate = find(block, "rate_text")
        compare(rate.text, "512.0 KiB/s")
        compare(rate.x + rate.width, 280)
        compare(find(block, "progress_text").y, 0)
        compare(block.mapFromItem(find(block, "progress_text"), 0, 0).y, 8)
        compare(find(block, "progress_track").color, Qt.color("#14FFFFFF"))
        // Unknown size: the band slides, there is no value and no speed.
        TestHelper.set_download_progress("已下载 512 B", "", 0, false)
        compare(block.value_text, "")
        verify(!rate.visible)
        compare(find(block, "progress_text").width, 280)
        const fill = find(block, "progress_fill")
        compare(fill.width, 280)
        const x0 = fill.x
        tryVerify(() => fill.x !== x0, 1000, "the band moves")
        verify(fill.x >= -280 && fill.x < 280)
    }

    function test_download_bar_is_filled_with_the_system_accent_data() {
        return [
            { tag: "dark, reported accent", scheme: 1, accent: "#2E8B57" },
            { tag: "light, no accent reported", scheme: 2, accent: "transparent" },
        ]
    }
    function test_download_bar_is_filled_with_the_system_accent(data) {
        TestHelper.set_system_theme(data.scheme, data.accent)
        UpdateView.phase = UpdateView.UpdatePhase.Downloading
        TestHelper.set_download_progress("1.5 MiB / 3.0 MiB（50%）", "", 0.5, true)
        const page = make({})
        const bar = find(section(page, "progress"), "progress_bar")
        verify(!Qt.colorEqual(SystemTheme.accent_color, Theme.accent))
        // The bar sits at a half pixel, which a grab of the bar alone crops wrongly.
        const at = bar.mapToItem(page, 70, 2)
        const drawn = grabImage(page).pixel(Math.floor(at.x), Math.floor(at.y))
        verify(Qt.colorEqual(drawn, SystemTheme.accent_color),
               drawn + " is not " + SystemTheme.accent_color)
    }

    function test_update_error_is_centred_and_at_most_340_wide() {
        UpdateView.error_message = "无法获取最新发行信息: 服务器返回 HTTP 503 Service Unavailable，请稍后再试".repeat(2)
        const page = make({})
        const p = panel(page)
        verify(p !== null)
        const notice = find(p, "update_error")
        compare(notice.width, 340)
        fuzzyCompare(notice.x, (657 - 340) / 2, 0.51)
        verify(notice.height > notice.line_height)
        // Offline and idle with an error: the check button sits above the notice.
        verify(find(p, "check_button") !== null)
        verify(find(p, "actions_section").y < find(p, "error_section").y)
    }

    function test_focused_link_and_new_notice_come_into_view() {
        const page = make({ height: 120 })
        AppState.connection_status = AppState.ConnectionState.Online
        UpdateView.phase = UpdateView.UpdatePhase.UpdateAvailable
        UpdateView.error_message = "发行版本缺少当前平台的更新文件"
        TestHelper.set_release("https://example.test/r", "v0.0.9")
        waitForRendering(page)
        const view = page.flickable
        verify(view.contentHeight > view.height)
        compare(view.contentY, 0)
        const b = link(page, "Issues")
        b.forceActiveFocus(Qt.TabFocusReason)
        verify(view.contentY > 0)
        const r = b.mapToItem(view.contentItem, 0, 0)
        compare(view.contentY, r.y + 30 - view.height)
        // A mouse drag over the content does not scroll it.
        view.contentY = 0
        mouseDrag(view, 300, 60, 0, -40)
        compare(view.contentY, 0)
        TestHelper.open_succeeds = false
        page.open_address("https://example.test/x")
        waitForRendering(page)
        const notice = find(page, "link_error_notice")
        compare(view.contentY, notice.y + notice.height - view.height)
        // A second failure leaves the notice, and the view, where they are.
        view.contentY = 0
        page.open_address("https://example.test/x")
        waitForRendering(page)
        compare(view.contentY, 0)
    }
}
