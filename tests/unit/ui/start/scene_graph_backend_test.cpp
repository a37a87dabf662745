/*
 * Checks the backend that choose_scene_graph_backend leaves in QQuickWindow: software with neither
 * Qt variable set, still empty once one of them is.
 */
#include "ui/start/scene_graph_backend.h"

#include <QQuickWindow>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tarvo::ui {
namespace {

class SceneGraphBackend : public testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QT_QUICK_BACKEND");
    unsetenv("QSG_RHI_BACKEND");
    QQuickWindow::setSceneGraphBackend(QString());
  }
};

TEST_F(SceneGraphBackend, LinuxDrawsInSoftwareWhenTheUserChoseNothing) {
  choose_scene_graph_backend();
  EXPECT_EQ(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));
}

TEST_F(SceneGraphBackend, EitherOfQtsVariablesKeepsTheUsersChoice) {
  for (const char* variable : {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND"}) {
    SCOPED_TRACE(variable);
    // Run again by hand, as gtest called it once before the loop; QT_QUICK_BACKEND would otherwise
    // still be set in the second pass.
    SetUp();
    setenv(variable, "opengl", 1);
    choose_scene_graph_backend();
    EXPECT_TRUE(QQuickWindow::sceneGraphBackend().isEmpty());
  }
}

}  // namespace
}  // namespace tarvo::ui
