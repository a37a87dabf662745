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
    readonly property real version_text_max_width: Math.max(0, (width - 40) * 0.5)
    readonly property bool actions_present: download_offered || check_offered
                                            || UpdateView.release.page_url !== ""

    signal open_address(string address)

    topPadding: 4
    bottomPadding: 4
    spacing: 10

    Accessible.role: Accessible.Grouping
    Accessible.name: "软件更新"

    property color shown_secondary: Theme.secondary
    property color shown_foreground: Theme.foreground
    Behavior on shown_secondary { enabled: Motion.enabled; MotionColor {} }
    Behavior on shown_foreground { enabled: Motion.enabled; MotionColor {} }

    // Sections are hidden while inactive: a Loader keeps its last item's size, which the
    // column would otherwise keep room for.
    Loader {
        objectName: "version_section"
        width: panel.width
        visible: active
        active: UpdateView.release.version !== ""
        sourceComponent: UpdateVersionRow {
            current: AppInfo.version
            offered: UpdateView.release.version
            text_max_width: panel.version_text_max_width
            current_color: panel.shown_secondary
            offered_color: panel.shown_foreground
        }
    }

    Loader {
        objectName: "status_section"
        width: panel.width
        visible: active
        active: panel.status_text !== ""
        sourceComponent: UpdateStatusLine {
            text: panel.status_text
            busy: panel.phase === UpdateView.UpdatePhase.Checking
                  || panel.phase === UpdateView.UpdatePhase.VerifyingSignature
            text_color: panel.shown_secondary
        }
    }

    Loader {
        objectName: "progress_section"
        width: panel.width
        visible: active
        active: panel.phase === UpdateView.UpdatePhase.Downloading
        sourceComponent: DownloadProgressBlock {
            progress: UpdateView.download_progress
            text_color: panel.shown_secondary
        }
    }

    Loader {
        objectName: "actions_section"
        width: panel.width
        visible: active
        active: panel.actions_present
        sourceComponent: Item {
            height: 30

            Row {
                id: actions
                objectName: "actions_row"
                x: Math.max(0, (parent.width - width) / 2)
                spacing: 5

                Loader {
                    objectName: "download_slot"
                    visible: active
                    active: panel.download_offered
                    sourceComponent: PillButton {
                        objectName: "download_button"
                        text: "下载更新"
                        filled: true
                        padding: 12
                        label_color: Theme.foreground_dark
                        enabled: panel.enabled
                        onClicked: UpdateView.download_update()
                    }
                }
                Loader {
                    objectName: "release_page_slot"
                    visible: active
                    active: UpdateView.release.page_url !== ""
                    sourceComponent: UpdatePlainButton {
                        objectName: "release_page_button"
                        text: "查看发布页"
                        icon: Icons.arrow_up_right
                        enabled: panel.enabled
                        // The address is read when the button acts, so a newer release wins.
                        onClicked: panel.open_address(UpdateView.release.page_url)
                    }
                }
                Loader {
                    objectName: "check_slot"
                    visible: active
                    active: panel.check_offered
                    sourceComponent: UpdatePlainButton {
                        objectName: "check_button"
                        text: "检查更新"
                        icon: Icons.refresh
                        enabled: panel.enabled
                        onClicked: UpdateView.check_for_updates()
                    }
                }
            }
        }
    }

    Loader {
        objectName: "error_section"
        width: panel.width
        visible: active
        active: UpdateView.error_message !== ""
        sourceComponent: Item {
            height: notice.height

            LevelText {
                id: notice
                objectName: "update_error"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 340, Math.ceil(implicitWidth))
                level: 2
                text: UpdateView.error_message
            }
        }
    }
}
