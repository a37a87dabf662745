import QtQuick
import Tarvo

Rectangle {
    color: "transparent"
    border.width: 2
    radius: 3
}
