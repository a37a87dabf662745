#pragma once

#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarvo::ui {

// A page's result line: kind 0 idle, 1 running, 2 saved, 3 saved in part, 4 error.
struct StatusMessage {
  Q_GADGET
  QML_VALUE_TYPE(statusMessage)
  Q_PROPERTY(QString text MEMBER text)
  Q_PROPERTY(int kind MEMBER kind)

 public:
  QString text;
  int kind = 0;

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
  Q_PROPERTY(int dorm_device_type MEMBER dorm_device_type)
  Q_PROPERTY(bool dorm_seamless_auth MEMBER dorm_seamless_auth)
  Q_PROPERTY(bool check_on_network_change MEMBER check_on_network_change)
  Q_PROPERTY(bool check_on_wake MEMBER check_on_wake)

 public:
  int check_interval_secs = 0;
  bool close_to_tray = false;
  bool dorm_enhanced_security = false;
  int dorm_device_type = 0;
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
  Q_PROPERTY(int login_start_state MEMBER login_start_state)

 public:
  bool ncsi_probe_disabled = false;
  bool ncsi_known = false;
  bool loaded = false;
  int login_start_state = 0;

  bool operator==(const UiSystemSettings&) const = default;
};

}  // namespace tarvo::ui
