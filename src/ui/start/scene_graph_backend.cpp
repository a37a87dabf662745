/*
 * Switches Qt Quick to its software renderer on Linux and leaves other platforms with Qt's own
 * choice.
 */
#include "ui/start/scene_graph_backend.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace tarvo::ui {

void choose_scene_graph_backend() {
#if defined(Q_OS_LINUX)
  // A variable that is set but empty counts as well.
  if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
    return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
}

}  // namespace tarvo::ui
