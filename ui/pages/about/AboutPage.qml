import QtQuick
import Tarvo
import Tarvo.Globals

// The fourth page: the product and its author, the self-update, and the web links.
Item {
    id: page

    // True only while the main screen is settled on this page.
    property bool active: false
    readonly property bool page_active: active
    // The last open's outcome: empty after a success, the failure text after a failure.
    property string link_error_text: ""
    property bool reveal_notice: false
    readonly property real cell_width: Math.max(0, width - 15)
    readonly property alias flickable: view
    readonly property alias scroll_bar: scroll_bar

    function open_address(address) {
        link_error_text = WebLinks.open(address) ? "" : "打开失败，请检查系统的默认应用。"
    }

    ScrollArea {
        id: view
        objectName: "about_view"
        anchors.fill: parent
        contentHeight: column.height

        Column {
            id: column
            objectName: "about_column"
            width: page.width
            spacing: 15

            AboutHeader {
                objectName: "header"
                width: page.cell_width
            }

            // Hidden while inactive: a Loader keeps its last item's size, which the column
            // would otherwise keep room for.
            Loader {
                id: update_panel
                objectName: "update_panel"
                width: page.cell_width
                visible: active
                active: AppState.connection_status === AppState.ConnectionState.Online
                        || UpdateView.phase !== UpdateView.UpdatePhase.Idle
                        || UpdateView.error_message !== ""
                enabled: page.page_active
                sourceComponent: Component { UpdatePanel {} }
            }
            Connections {
                target: update_panel.item
                function onOpen_address(address) { page.open_address(address) }
            }

            Item {
                objectName: "link_row"
                width: page.cell_width
                height: 30
                enabled: page.page_active

                Row {
                    x: Math.max(0, (parent.width - width) / 2)
                    spacing: 4

                    AboutLinkButton {
                        objectName: "link_文档"
                        text: "文档"
                        icon: Icons.book_open
                        onClicked: page.open_address(WebLinks.documentation)
                    }
                    AboutLinkButton {
                        objectName: "link_GitHub"
                        text: "GitHub"
                        icon: BrandIcons.repository_logo
                        // A filled mark: no outline.
                        icon_stroke_units: 0
                        onClicked: page.open_address(WebLinks.repository)
                    }
                    AboutLinkButton {
                        objectName: "link_Issues"
                        text: "Issues"
                        icon: Icons.circle_dot
                        onClicked: page.open_address(WebLinks.issues)
                    }
                    AboutLinkButton {
                        objectName: "link_联系 Dessa"
                        text: "联系 Dessa"
                        icon: Icons.message_circle
                        onClicked: page.open_address(WebLinks.contact)
                    }
                }
            }

            // Brought into view once it has its place in the column, not at its creation.
            LevelText {
                id: notice
                objectName: "link_error_notice"
                width: page.cell_width
                readonly property bool shown: page.link_error_text !== ""
                visible: shown
                onShownChanged: if (shown) page.reveal_notice = true
                level: 2
                text: page.link_error_text
            }

            onPositioningComplete: {
                if (!page.reveal_notice || !notice.visible) return
                page.reveal_notice = false
                ViewScroll.bring_into_view(notice)
            }
        }
    }

    SlimScrollBar {
        id: scroll_bar
        objectName: "about_scroll_bar"
        flickable: view
    }
}
