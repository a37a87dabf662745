#include "ui/globals/system_theme.h"

#include "platform/color_scheme.h"
#include "ui/globals/accent_color.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

namespace {

SystemTheme::Report read_platform_theme() {
  SystemTheme::Report report;
  report.scheme = static_cast<SystemTheme::ColorScheme>(platform::read_color_scheme());
  if (const auto accent = platform::read_accent_color()) {
    report.accent = QColor(accent->r, accent->g, accent->b);
  }
  return report;
}

}  // namespace

SystemTheme::SystemTheme(QObject* parent) : QObject(parent), reader_(read_platform_theme) {}

SystemTheme* SystemTheme::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->system_theme();
}

QColor SystemTheme::accent_color() const {
  const QColor fallback = dark() ? QColor(0x60, 0xCD, 0xFF) : QColor(0x00, 0x5F, 0xB8);
  const QColor& accent = reported_.accent;
  if (accent.alpha() == 0) return fallback;
  const auto byte = [](int v) { return static_cast<std::uint8_t>(v); };
  const Rgb8 out =
      relight_accent({byte(accent.red()), byte(accent.green()), byte(accent.blue())},
                     {byte(fallback.red()), byte(fallback.green()), byte(fallback.blue())});
  return QColor(out.r, out.g, out.b);
}

void SystemTheme::refresh() {
  const Report now = reader_();
  if (now.scheme == reported_.scheme && now.accent == reported_.accent) return;
  reported_ = now;
  emit changed();
}

void SystemTheme::set_reader(Reader reader) {
  reader_ = std::move(reader);
  refresh();
}

}  // namespace tarvo::ui
