/*
 * Routes the setters through write_property, each with its own field and change signal. No setter
 * touches another's field: maximized and minimized are stored independently, and setting one does
 * not clear the other.
 */
#include "ui/globals/window_event_state.h"

#include "ui/common/property_write.h"
#include "ui/globals/window_globals.h"

namespace tarvo::ui {

WindowEventState* WindowEventState::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->window_event_state();
}

void WindowEventState::set_focus_visible(bool v) {
  write_property(this, focus_visible_, v, &WindowEventState::focus_visibleChanged);
}
void WindowEventState::set_maximized(bool v) {
  write_property(this, maximized_, v, &WindowEventState::maximizedChanged);
}
void WindowEventState::set_minimized(bool v) {
  write_property(this, minimized_, v, &WindowEventState::minimizedChanged);
}
void WindowEventState::set_content_hidden(bool v) {
  write_property(this, content_hidden_, v, &WindowEventState::content_hiddenChanged);
}

}  // namespace tarvo::ui
