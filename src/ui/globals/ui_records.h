#pragma once

#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarvo::ui {

// Value types have lower-case names in QML, which cannot carry enumerations; the enumerations of
// the records below are read in QML under these names, as in `StatusKind.Running`.

// What a page's result line reports. Running: further requests of the page are ignored until the
// outcome arrives. SavedInPart: some items were stored, others failed; Error: nothing was stored.
namespace status_kind {
Q_NAMESPACE
QML_NAMED_ELEMENT(StatusKind)
enum class StatusKind { Idle = 0, Running = 1, Saved = 2, SavedInPart = 3, Error = 4 };
Q_ENUM_NS(StatusKind)
}  // namespace status_kind

// The device kind the dormitory gateway is told about.
namespace device_type {
Q_NAMESPACE
QML_NAMED_ELEMENT(DeviceType)
enum class DeviceType { NonPhone = 0, Phone = 1 };
Q_ENUM_NS(DeviceType)
}  // namespace device_type

// NotRead: no answer yet. Unavailable: the login-start task could not be read. Off: no task, a
// disabled one or one for another program. AlsoOn counts as On for every reader.
namespace login_start_state {
Q_NAMESPACE
QML_NAMED_ELEMENT(LoginStartState)
enum class LoginStartState { NotRead = 0, Unavailable = 1, Off = 2, On = 3, AlsoOn = 4 };
Q_ENUM_NS(LoginStartState)
}  // namespace login_start_state

// A page's result line.
struct StatusMessage {
  Q_GADGET
  QML_VALUE_TYPE(statusMessage)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(tarvo::ui::status_kind::StatusKind kind MEMBER kind)

 public:
  using Kind = status_kind::StatusKind;

  QString text;
  Kind kind = Kind::Idle;

  bool operator==(const StatusMessage&) const = default;
};

struct DownloadProgress {
  Q_GADGET
  QML_VALUE_TYPE(downloadProgress)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(QString detail MEMBER detail)
  Q_PROPERTY(float fraction MEMBER fraction)
  Q_PROPERTY(bool determinate MEMBER determinate)

 public:
  QString text;
  QString detail;
  float fraction = 0.0f;
  bool determinate = false;

  bool operator==(const DownloadProgress&) const = default;
};

struct ReleaseInfo {
  Q_GADGET
  QML_VALUE_TYPE(releaseInfo)
  Q_PROPERTY(QString page_url MEMBER page_url)
  Q_PROPERTY(QString version MEMBER version)

 public:
  QString page_url;
  QString version;

  bool operator==(const ReleaseInfo&) const = default;
};

// The settings as the pages edit them.
struct UiSettings {
  Q_GADGET
  QML_VALUE_TYPE(uiSettings)
  Q_PROPERTY(int check_interval_secs MEMBER check_interval_secs)
  Q_PROPERTY(bool close_to_tray MEMBER close_to_tray)
  Q_PROPERTY(bool dorm_enhanced_security MEMBER dorm_enhanced_security)
  Q_PROPERTY(tarvo::ui::device_type::DeviceType dorm_device_type MEMBER dorm_device_type)
  Q_PROPERTY(bool dorm_seamless_auth MEMBER dorm_seamless_auth)
  Q_PROPERTY(bool check_on_network_change MEMBER check_on_network_change)
  Q_PROPERTY(bool check_on_wake MEMBER check_on_wake)

 public:
  using DeviceType = device_type::DeviceType;

  int check_interval_secs = 0;
  bool close_to_tray = false;
  bool dorm_enhanced_security = false;
  DeviceType dorm_device_type = DeviceType::NonPhone;
  bool dorm_seamless_auth = false;
  bool check_on_network_change = false;
  bool check_on_wake = false;

  bool operator==(const UiSettings&) const = default;

  // The values the window starts with before any configuration is known.
  static UiSettings defaults();
  // Reads a record handed over from QML: this type itself or an object with its fields.
  static UiSettings from_variant(const QVariant& value);
};

struct UiSystemSettings {
  Q_GADGET
  QML_VALUE_TYPE(uiSystemSettings)
  Q_PROPERTY(bool ncsi_probe_disabled MEMBER ncsi_probe_disabled)
  Q_PROPERTY(bool ncsi_known MEMBER ncsi_known)
  Q_PROPERTY(bool loaded MEMBER loaded)
  Q_PROPERTY(
      tarvo::ui::login_start_state::LoginStartState login_start_state MEMBER login_start_state)

 public:
  using LoginStartState = login_start_state::LoginStartState;

  bool ncsi_probe_disabled = false;
  bool ncsi_known = false;
  bool loaded = false;
  LoginStartState login_start_state = LoginStartState::NotRead;

  bool operator==(const UiSystemSettings&) const = default;
};

}  // namespace tarvo::ui
