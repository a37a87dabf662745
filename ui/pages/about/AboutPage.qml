import QtQuick

Item {
    // True only while the main screen is settled on this page.
    property bool active: false
}
