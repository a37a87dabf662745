#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace tarvo::ui {

// What the window system says about its appearance: scheme 0 Unknown, 1 Dark, 2 Light; an
// accent with alpha 0 means none was reported.
struct ReportedTheme {
  int scheme = 0;
  QColor accent = QColor(0, 0, 0, 0);
};

class SystemTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor accent_color READ accent_color NOTIFY changed)
  Q_PROPERTY(int color_scheme READ color_scheme NOTIFY changed)
  Q_PROPERTY(bool dark READ dark NOTIFY changed)

 public:
  using Reader = std::function<ReportedTheme()>;

  explicit SystemTheme(QObject* parent);
  static SystemTheme* create(QQmlEngine* qml, QJSEngine* js);

  QColor accent_color() const;
  int color_scheme() const { return reported_.scheme; }
  bool dark() const { return reported_.scheme == 1; }

  // Asks the window system again, for example after it announced a change.
  void refresh();
  // Takes the report from `reader` from now on (the system's own by default) and refreshes.
  void set_reader(Reader reader);

 signals:
  void changed();

 private:
  Reader reader_;
  ReportedTheme reported_;
};

}  // namespace tarvo::ui
