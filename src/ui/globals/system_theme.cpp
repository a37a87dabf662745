/*
 * Keeps the last appearance report from the desktop and derives the theme's colours from it. A
 * replaceable reader function supplies the reports; refresh() compares each new one with the
 * stored copy and signals only when they differ. follow() connects a desktop watch to both sides:
 * its changes trigger refresh() and its readings become the reports.
 */
#include "ui/globals/system_theme.h"

#include "platform/desktop_appearance.h"
#include "ui/globals/accent_color.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

namespace {

SystemTheme::Report report_of(const platform::Appearance& appearance) {
  SystemTheme::Report report;
  // The cast carries the number over unchanged, so both enumerations must keep equal values.
  report.scheme = static_cast<SystemTheme::ColorScheme>(appearance.scheme);
  if (appearance.accent) {
    report.accent = QColor(appearance.accent->r, appearance.accent->g, appearance.accent->b);
  }
  report.animations = appearance.animations;
  return report;
}

}  // namespace

SystemTheme::SystemTheme(QObject* parent) : QObject(parent), reader_([] { return Report{}; }) {}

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
  if (now.scheme == reported_.scheme && now.accent == reported_.accent &&
      now.animations == reported_.animations) {
    return;
  }
  // Stored before the signal, because bindings read the getters while it is being emitted.
  reported_ = now;
  emit changed();
}

void SystemTheme::set_reader(Reader reader) {
  reader_ = std::move(reader);
  refresh();
}

void SystemTheme::follow(platform::AppearanceWatch& watch) {
  // Installed before the first read, so that a change arriving between the two still leads to a
  // refresh.
  watch.set_on_change(relay_.to_ui([this] { refresh(); }));
  set_reader([&watch] { return report_of(watch.read()); });
}

}  // namespace tarvo::ui
