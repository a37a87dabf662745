import QtQuick
import Tarvo
import Tarvo.Globals

// The product's name and, below it, the version and the author, whose avatar and name open the
// author's site (always, and without touching the page's link error).
Column {
    id: header

    spacing: 5

    property color shown_color: Theme.foreground
    Behavior on shown_color { enabled: Motion.enabled; MotionColor {} }

    Text {
        objectName: "title"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(Math.ceil(implicitWidth), header.width)
        text: AppInfo.app_name
        textFormat: Text.PlainText
        font.pixelSize: 24
        font.weight: 600
        color: header.shown_color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        clip: true
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Row {
        objectName: "version_row"
        anchors.horizontalCenter: parent.horizontalCenter

        Text {
            objectName: "version_text"
            height: parent.height
            text: AppInfo.version + " by "
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.weight: 400
            color: header.shown_color
            verticalAlignment: Text.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        MouseArea {
            objectName: "author_button"
            width: author.width
            height: author.height
            acceptedButtons: Qt.LeftButton
            onClicked: WebLinks.open(WebLinks.author_site)

            Row {
                id: author

                Image {
                    objectName: "avatar"
                    width: 25
                    height: 25
                    source: "qrc:/tarvo/avatar.png"
                    sourceSize.width: 84
                    sourceSize.height: 84
                    smooth: true
                    mipmap: true
                    Accessible.role: Accessible.Graphic
                }
                Text {
                    objectName: "author_name"
                    text: " Dessa"
                    font.pixelSize: 20
                    font.weight: 400
                    color: header.shown_color
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }
}
