import QtQuick
import Tarvo
import QtQuick.Layouts

// The two options of the dormitory-zone login: seamless authentication and the device type
// reported to the gateway.
ColumnLayout {
    id: section

    property bool seamless_auth: false
    property bool phone_device: false
    readonly property alias seamless_option: seamless_option
    readonly property alias device_type_dropdown: device_type_dropdown

    spacing: 4

    CheckOption {
        id: seamless_option
        objectName: "seamless_option"
        text: "宿舍区无感认证"
        enabled: section.enabled
        Layout.fillWidth: true
        Layout.minimumHeight: 30
        Layout.preferredHeight: 30
        Layout.maximumHeight: maximum_height
        onCheckedChanged: section.seamless_auth = checked
        Binding on checked { value: section.seamless_auth }
    }

    RowLayout {
        spacing: 10
        Layout.fillWidth: true

        Text {
            objectName: "device_type_title"
            text: "宿舍区上报设备类型"
            font.pixelSize: 16
            color: section.shown_foreground
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Layout.preferredHeight: 30
            Layout.minimumWidth: 0
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            Layout.alignment: Qt.AlignTop
            // Assistive technology hears the title as the drop-down's name.
            Accessible.ignored: true
        }
        DeviceTypeDropdown {
            id: device_type_dropdown
            objectName: "device_type_dropdown"
            options: ["非手机", "手机"]
            current_index: section.phone_device ? 1 : 0
            enabled: section.enabled
            accessible_label: "宿舍区上报设备类型"
            Layout.preferredWidth: Math.max(132, implicitWidth)
            Layout.minimumWidth: 132
            Layout.preferredHeight: implicitHeight
            Layout.alignment: Qt.AlignTop
            onSelected: (index) => { section.phone_device = index === 1 }
        }
        Item { Layout.fillWidth: true }
    }

    property color shown_foreground: Theme.foreground
    Behavior on shown_foreground { enabled: Motion.enabled; MotionColor {} }
}
