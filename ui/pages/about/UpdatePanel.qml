import QtQuick
import Tarvo
import Tarvo.Globals

// The self-update on the about page: the offered version, what the update is doing, the
// download's progress, the actions and the last error, each centred and present only when it
// has something to show. Its buttons act only while `enabled` (the page is active).
Column {
    id: panel

    readonly property int phase: UpdateView.phase
    readonly property bool download_offered: phase === UpdateView.UpdatePhase.UpdateAvailable
                                             && UpdateView.enabled
    readonly property bool check_offered: phase === UpdateView.UpdatePhase.Idle
                                          || phase === UpdateView.UpdatePhase.UpToDate
    readonly property string status_text: phase === UpdateView.UpdatePhase.Checking ? "正在检查更新"
        : phase === UpdateView.UpdatePhase.UpToDate ? "当前已是最新版本"
        : phase === UpdateView.UpdatePhase.Downloading ? "正在下载更新"
        : phase === UpdateView.UpdatePhase.VerifyingSignature ? "正在验证签名" : ""
    readonly property bool actions_present: download_offered || check_offered
                                            || UpdateView.release.page_url !== ""

    signal open_address(string address)

    topPadding: 4
    bottomPadding: 4
    spacing: 10

    // Sections are hidden while absent: a Loader keeps its last item's size, which the column
    // would otherwise keep room for.

    Accessible.role: Accessible.Grouping
    Accessible.name: "软件更新"

    Loader {
        objectName: "version_section"
        width: panel.width
        visible: active
        active: UpdateView.release.version !== ""
        sourceComponent: Component { UpdateVersionRow {} }
    }

    Loader {
        id: status_section
        objectName: "status_section"
        width: panel.width
        visible: active
        active: panel.status_text !== ""
        sourceComponent: Component { UpdateStatusLine {} }
    }
    Binding {
        target: status_section.item
        property: "text"
        value: panel.status_text
        when: status_section.item !== null
    }

    Loader {
        objectName: "progress_section"
        width: panel.width
        visible: active
        active: panel.phase === UpdateView.UpdatePhase.Downloading
        sourceComponent: Component { DownloadProgressBlock {} }
    }

    Item {
        objectName: "actions_section"
        width: panel.width
        height: 30
        visible: panel.actions_present

        Row {
            objectName: "actions_row"
            x: Math.max(0, (parent.width - width) / 2)
            spacing: 5

            // Each button is made afresh when it comes back: no hover, no focus.
            Loader {
                id: download_slot
                objectName: "download_slot"
                visible: active
                active: panel.download_offered
                sourceComponent: Component {
                    PillButton {
                        objectName: "download_button"
                        text: "下载更新"
                        filled: true
                        padding: 12
                        label_color: Theme.foreground_dark
                        onClicked: UpdateView.download_update()
                    }
                }
            }
            Loader {
                id: release_page_slot
                objectName: "release_page_slot"
                visible: active
                active: UpdateView.release.page_url !== ""
                sourceComponent: Component {
                    UpdatePlainButton {
                        objectName: "release_page_button"
                        text: "查看发布页"
                        icon: Icons.arrow_up_right
                    }
                }
            }
            Loader {
                objectName: "check_slot"
                visible: active
                active: panel.check_offered
                sourceComponent: Component {
                    UpdatePlainButton {
                        objectName: "check_button"
                        text: "检查更新"
                        icon: Icons.refresh
                        onClicked: UpdateView.check_for_updates()
                    }
                }
            }
        }
    }
    Connections {
        target: release_page_slot.item
        // The address is read when the button acts, so a newer release wins.
        function onClicked() { panel.open_address(UpdateView.release.page_url) }
    }

    Item {
        objectName: "error_section"
        width: panel.width
        height: update_error.height
        visible: UpdateView.error_message !== ""

        LevelText {
            id: update_error
            objectName: "update_error"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, 340, Math.ceil(implicitWidth))
            level: 2
            text: UpdateView.error_message
        }
    }
}
