#pragma once

#include "ui/common/ui_relay.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace tarvo::platform {
class AppearanceWatch;
}

namespace tarvo::ui {

class SystemTheme : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor accent_color READ accent_color NOTIFY changed)
  Q_PROPERTY(tarvo::ui::SystemTheme::ColorScheme color_scheme READ color_scheme NOTIFY changed)
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(bool animations READ animations NOTIFY changed)

 public:
  // Unknown shows the dark colours.
  enum class ColorScheme { Unknown = 0, Dark = 1, Light = 2 };
  Q_ENUM(ColorScheme)

  // What the window system says about its appearance; an accent with alpha 0 means none was
  // reported.
  struct Report {
    ColorScheme scheme = ColorScheme::Unknown;
    QColor accent = QColor(0, 0, 0, 0);
    // Whether transitions may run.
    bool animations = true;
  };
  using Reader = std::function<Report()>;

  explicit SystemTheme(QObject* parent);
  static SystemTheme* create(QQmlEngine* qml, QJSEngine* js);

  QColor accent_color() const;
  ColorScheme color_scheme() const { return reported_.scheme; }
  bool dark() const { return reported_.scheme == ColorScheme::Dark; }
  bool animations() const { return reported_.animations; }

  // Asks the window system again, for example after it announced a change or when the window
  // became active.
  void refresh();
  // Takes the report from `reader` from now on (nothing reported by default) and refreshes.
  void set_reader(Reader reader);
  // Takes the report from the desktop's appearance in `watch` from now on, and refreshes on
  // each change that it sees; `watch` must outlive this object.
  void follow(platform::AppearanceWatch& watch);

 signals:
  void changed();

 private:
  Reader reader_;
  Report reported_;
  UiRelay relay_{this};
};

}  // namespace tarvo::ui
