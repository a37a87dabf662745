/*
 * Holds the state that the update panel shows and forwards the panel's requests to the program.
 * State comes in through the setters and reaches QML as property changes; requests go out through
 * the invokable methods, which run the callbacks reached by the on_ accessors. The object does no
 * checking or downloading itself, and it does not make phase, progress and release agree with each
 * other: whoever sets them must do that.
 */
#pragma once

#include "ui/common/callback.h"
#include "ui/globals/ui_records.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

class UpdateView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool enabled READ enabled WRITE set_enabled NOTIFY enabledChanged)
  Q_PROPERTY(
      QString error_message READ error_message WRITE set_error_message NOTIFY error_messageChanged)
  Q_PROPERTY(tarvo::ui::DownloadProgress download_progress READ download_progress WRITE
                 set_download_progress NOTIFY download_progressChanged)
  Q_PROPERTY(tarvo::ui::ReleaseInfo release READ release WRITE set_release NOTIFY releaseChanged)
  Q_PROPERTY(
      tarvo::ui::UpdateView::UpdatePhase phase READ phase WRITE set_phase NOTIFY phaseChanged)

 public:
  // What the update panel shows: its status line, spinner, progress block and buttons.
  enum class UpdatePhase {
    Idle = 0,
    Checking = 1,
    UpToDate = 2,
    UpdateAvailable = 3,
    Downloading = 4,
    VerifyingSignature = 5,
  };
  // Registers the enumerators with Qt's meta-object system, so that QML can use them by name.
  Q_ENUM(UpdatePhase)

  explicit UpdateView(QObject* parent) : QObject(parent) {}
  static UpdateView* create(QQmlEngine* qml, QJSEngine* js);

  bool enabled() const { return enabled_; }
  void set_enabled(bool v);
  QString error_message() const { return error_message_; }
  void set_error_message(const QString& v);
  // Returns a copy, so altering one field takes a whole new record through
  // set_download_progress().
  DownloadProgress download_progress() const { return download_progress_; }
  void set_download_progress(const DownloadProgress& v);
  ReleaseInfo release() const { return release_; }
  void set_release(const ReleaseInfo& v);
  UpdatePhase phase() const { return phase_; }
  void set_phase(UpdatePhase v);

  // Leaves the phase as it is; a move to Checking has to come through set_phase().
  Q_INVOKABLE void check_for_updates() const { check_for_updates_.invoke(); }
  Q_INVOKABLE void download_update() const { download_update_.invoke(); }

  // A mutable reference, through which C++ code installs the handler.
  Callback<>& on_check_for_updates() { return check_for_updates_; }
  Callback<>& on_download_update() { return download_update_; }

 signals:
  void enabledChanged();
  void error_messageChanged();
  void download_progressChanged();
  void releaseChanged();
  void phaseChanged();

 private:
  bool enabled_ = false;
  QString error_message_;
  DownloadProgress download_progress_;
  ReleaseInfo release_;
  UpdatePhase phase_ = UpdatePhase::Idle;
  Callback<> check_for_updates_;
  Callback<> download_update_;
};

}  // namespace tarvo::ui
