/*
 * Gives QML the frame object that the engine's WindowGlobals set holds.
 */
#include "ui/globals/window_frame.h"

#include "ui/globals/window_globals.h"

namespace tarvo::ui {

WindowFrame* WindowFrame::create(QQmlEngine* qml, QJSEngine*) {
  return WindowGlobals::of(qml)->window_frame();
}

}  // namespace tarvo::ui
