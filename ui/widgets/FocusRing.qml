import QtQuick

Rectangle {
    color: "transparent"
    border.width: 2
    radius: 3
}
