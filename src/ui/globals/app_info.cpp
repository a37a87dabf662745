/*
 * Hands QML the AppInfo held by the engine's WindowGlobals and routes version writes through
 * write_property with versionChanged.
 */
#include "ui/globals/app_info.h"

#include "ui/common/property_write.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

AppInfo* AppInfo::create(QQmlEngine* qml, QJSEngine*) { return WindowGlobals::of(qml)->app_info(); }

void AppInfo::set_version(const QString& v) {
  write_property(this, version_, v, &AppInfo::versionChanged);
}

}  // namespace tarvo::ui
