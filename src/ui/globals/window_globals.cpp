/*
 * Creates the global objects once per QML engine and answers two operating-system questions that
 * are settled at compile time. of() hangs the set on the engine as a child, and functions such as
 * SystemTheme::create() look it up there, so QML and C++ share the same instances. Deletion
 * follows the QObject tree, from the engine to the set to its objects.
 */
#include "ui/globals/window_globals.h"

#include "ui/globals/app_info.h"
#include "ui/globals/app_state.h"
#include "ui/globals/config_error_state.h"
#include "ui/globals/log_list.h"
#include "ui/globals/settings_state.h"
#include "ui/globals/setup_state.h"
#include "ui/globals/system_theme.h"
#include "ui/globals/update_view.h"
#include "ui/globals/web_links.h"
#include "ui/globals/window_event_state.h"
#include "ui/globals/window_frame.h"

#include <QQmlEngine>

namespace tarvo::ui {

namespace {

// The engine hands the singletons out but must never delete them: the set does.
template <typename T>
T* make(QObject* parent) {
  auto* obj = new T(parent);
  QQmlEngine::setObjectOwnership(obj, QQmlEngine::CppOwnership);
  return obj;
}

}  // namespace

WindowGlobals::WindowGlobals(QObject* parent)
    : QObject(parent),
      app_info_(make<AppInfo>(this)),
      app_state_(make<AppState>(this)),
      config_error_state_(make<ConfigErrorState>(this)),
      log_list_(make<LogList>(this)),
      system_theme_(make<SystemTheme>(this)),
      settings_state_(make<SettingsState>(this)),
      setup_state_(make<SetupState>(this)),
      update_view_(make<UpdateView>(this)),
      web_links_(make<WebLinks>(this)),
      window_frame_(make<WindowFrame>(this)),
      window_event_state_(make<WindowEventState>(this)) {}

WindowGlobals* WindowGlobals::of(QQmlEngine* engine) {
  // Only direct children are searched: a set parented to anything but the engine itself is not
  // found, and a second one would be made.
  auto* globals = engine->findChild<WindowGlobals*>(QString(), Qt::FindDirectChildrenOnly);
  return globals ? globals : new WindowGlobals(engine);
}

bool WindowGlobals::os_is_windows_or_macos() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
  return true;
#else
  return false;
#endif
}

bool WindowGlobals::os_is_windows() {
#if defined(Q_OS_WIN)
  return true;
#else
  return false;
#endif
}

}  // namespace tarvo::ui
