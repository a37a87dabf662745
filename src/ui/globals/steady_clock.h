#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tarvo::ui {

// The time that drawings which follow time read: a clock that no change of the system time
// moves, one per engine, so every drawing of a window is in the same phase.
class SteadyClock : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit SteadyClock(QObject* parent = nullptr);

  // Whole milliseconds since the clock was made; never less than an earlier answer.
  Q_INVOKABLE double elapsed_ms() const;

 private:
  QElapsedTimer started_;
};

}  // namespace tarvo::ui
