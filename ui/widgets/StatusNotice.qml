import QtQuick
import Tarvo

// A page's notice: a level line, shown in a NoticeSlot.
LevelText {
    objectName: "status_notice"
    accessible_role: Accessible.StaticText
}
