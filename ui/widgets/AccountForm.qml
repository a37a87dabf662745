import QtQuick
import Tarvo
import QtQuick.Layouts

// The campus account (digits only) and its password, with captions; Return in the account
// moves on to the password, Return in the password confirms.
GridLayout {
    id: form

    property alias account: account_field.text
    property alias password: password_field.text
    readonly property alias account_field: account_field
    readonly property alias password_field: password_field

    signal accepted()

    function focus_account_input() { account_field.focus_input() }

    columns: 2
    columnSpacing: 6
    rowSpacing: 6

    FieldCaption {
        text: "账号"
        icon: Icons.circle_user
        Layout.fillWidth: true
    }
    TextField {
        id: account_field
        objectName: "account_field"
        placeholder: "学号 / 校园卡号 / 教工号"
        accessible_label: "账号"
        input_type: "number"
        enabled: form.enabled
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 34
        Layout.preferredWidth: 0
        onAccepted: password_field.focus_input()
    }
    FieldCaption {
        text: "密码"
        icon: Icons.lock
        Layout.fillWidth: true
    }
    TextField {
        id: password_field
        objectName: "password_field"
        placeholder: "统一身份认证密码"
        accessible_label: "统一身份认证密码"
        input_type: "password"
        enabled: form.enabled
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 34
        Layout.preferredWidth: 0
        onAccepted: form.accepted()
    }
}
