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

    // Both columns stretch alike: the width beyond the captions is shared half and half, as the
    // layout itself would do with equal stretch factors.
    readonly property real caption_width: Math.max(account_caption.implicitWidth,
                                                   password_caption.implicitWidth)
    readonly property real shared_width: Math.max(0, width - columnSpacing - caption_width) / 2

    columns: 2
    columnSpacing: 6
    rowSpacing: 6

    FieldCaption {
        id: account_caption
        text: "账号"
        icon: Icons.circle_user
        Layout.fillWidth: true
        Layout.preferredWidth: form.caption_width + form.shared_width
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
        Layout.preferredWidth: form.shared_width
        onAccepted: password_field.focus_input()
    }
    FieldCaption {
        id: password_caption
        text: "密码"
        icon: Icons.lock
        Layout.fillWidth: true
        Layout.preferredWidth: form.caption_width + form.shared_width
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
        Layout.preferredWidth: form.shared_width
        onAccepted: form.accepted()
    }
}
