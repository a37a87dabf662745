import QtQuick
import QtTest
import Tarvo
import Tarvo.Globals

// Texts that come from outside the window (paths, errors, log records, release data) are drawn
// as they are: markup in them is neither rendered nor followed to the addresses it names.
TestCase {
    id: test
    name: "PlainText"
    width: 720
    height: 480
    when: windowShown

    property int port: 0
    readonly property string markup:
        'a<b>c</b>d<img src="http://127.0.0.1:' + port + '/x.png">'

    Component {
        id: config_error_component
        ConfigErrorPage { width: 672; height: 380 }
    }
    Component {
        id: wizard_component
        SetupWizardPage {
            width: 672
            height: 420
            screen_transition: ({ index: 1, position: 1, settled: true })
        }
    }
    Component {
        id: settings_component
        SettingsPage { width: 472; height: 300; active: true }
    }
    Component {
        id: logs_component
        LogsPage { width: 472; height: 300 }
    }
    Component {
        id: about_component
        AboutPage { width: 672; height: 420; active: true }
    }

    Text {
        id: reference
        textFormat: Text.PlainText
    }

    function find(root, name) { return findChild(root, name) }
    function level_label(notice) { return find(notice, "level_label") }
    function make(component) {
        const page = createTemporaryObject(component, test.Window.window.contentItem, {})
        waitForRendering(page)
        return page
    }
    function first_entry(page) {
        tryCompare(page, "row_count", 1)
        const list = page.view.contentItem.children[0]
        for (let i = 0; i < list.children.length; ++i)
            if (list.children[i].entry !== undefined) return list.children[i]
        return null
    }

    function initTestCase() {
        port = TestHelper.start_listener()
        TestHelper.install(WindowFrame)
        TestHelper.attach_shell(test)
    }

    function init() {
        Motion.enabled = false
        WindowEventState.content_hidden = false
        AppState.connection_status = AppState.ConnectionState.Online
        UpdateView.enabled = true
        UpdateView.phase = UpdateView.UpdatePhase.Idle
        UpdateView.error_message = ""
        TestHelper.set_release("", "")
        TestHelper.set_download_progress("", "", 0, false)
        TestHelper.set_settings_status("", StatusKind.Idle)
        ConfigErrorState.config_invalid = true
        ConfigErrorState.reset_error = ""
    }

    function cleanup() {
        AppInfo.version = "0.0.8"
    }

    // Each place: what feeds it, then the text element that shows it.
    function test_drawn_as_plain_text_data() {
        return [
            { tag: "configuration path" }, { tag: "configuration error" },
            { tag: "reset error" }, { tag: "program directory" }, { tag: "data directory" },
            { tag: "settings notice" }, { tag: "log message" }, { tag: "log detail" },
            { tag: "log source" }, { tag: "offered version" }, { tag: "running version" },
            { tag: "header version" }, { tag: "update error" }, { tag: "download progress" },
            { tag: "download rate" },
        ]
    }

    function text_of(tag) {
        switch (tag) {
        case "configuration path":
            ConfigErrorState.config_path = markup
            return find(make(config_error_component), "path_text")
        case "configuration error":
            ConfigErrorState.error_message = markup
            return find(make(config_error_component), "message_text")
        case "reset error":
            ConfigErrorState.reset_error = markup
            return level_label(find(make(config_error_component), "reset_notice").item)
        case "program directory":
            SetupState.directory_not_empty = true
            SetupState.data_directory = markup
            return find(make(wizard_component), "program_directory_text")
        case "data directory":
            SetupState.directory_not_empty = false
            SetupState.data_directory = markup
            return find(make(wizard_component), "data_directory_text")
        case "settings notice":
            TestHelper.set_settings_status(markup, StatusKind.Error)
            return level_label(find(make(settings_component), "settings_notice").item)
        case "log message":
        case "log detail":
        case "log source": {
            TestHelper.start_log_feed()
            const page = make(logs_component)
            TestHelper.send_log_record(2, markup, markup, markup, 0)
            const entry = first_entry(page)
            mouseClick(entry.header)
            return find(entry, tag === "log message" ? "message"
                               : tag === "log detail" ? "detail" : "source")
        }
        case "offered version":
        case "running version":
            AppInfo.version = tag === "running version" ? markup : "0.0.8"
            UpdateView.phase = UpdateView.UpdatePhase.UpdateAvailable
            TestHelper.set_release("https://example.test/r",
                                   tag === "offered version" ? markup : "v0.0.9")
            return find(find(make(about_component), "version_section").item,
                        tag === "offered version" ? "offered_version" : "current_version")
        case "header version":
            AppInfo.version = markup
            return find(make(about_component), "version_text")
        case "update error":
            UpdateView.error_message = markup
            return level_label(find(make(about_component), "update_error"))
        case "download progress":
        case "download rate":
            UpdateView.phase = UpdateView.UpdatePhase.Downloading
            TestHelper.set_download_progress(markup, markup, 0.5, true)
            return find(find(make(about_component), "progress_section").item,
                        tag === "download progress" ? "progress_text" : "rate_text")
        }
        return null
    }

    function test_drawn_as_plain_text(data) {
        const shown = text_of(data.tag)
        verify(shown !== null)
        waitForRendering(shown)
        verify(shown.text.indexOf(markup) >= 0, shown.text)
        // A plain text laid out alike: the same font, width, wrapping and eliding.
        reference.font = shown.font
        reference.width = shown.width
        reference.wrapMode = shown.wrapMode
        reference.elide = shown.elide
        reference.maximumLineCount = shown.maximumLineCount
        reference.text = shown.text
        verify(reference.contentWidth > 0)
        compare(shown.contentWidth, reference.contentWidth)
        compare(shown.contentHeight, reference.contentHeight)
        compare(shown.lineCount, reference.lineCount)
        // Long enough for an image fetch over loopback to have connected.
        wait(200)
        compare(TestHelper.listener_connections(), 0)
    }
}
