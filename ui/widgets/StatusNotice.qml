import QtQuick
import Tarvo

// A page's notice: a level line that scrolls itself into view when it appears.
LevelText {
    id: notice
    objectName: "status_notice"
    accessible_role: Accessible.StaticText
    Component.onCompleted: ViewScroll.bring_into_view(notice)
}
