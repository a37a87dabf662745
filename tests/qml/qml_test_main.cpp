/*
 * Runs the QML tests through Qt Quick Test. Fonts are registered once the application exists; each
 * new engine then gets the import path and its own TestHelper.
 */
#include "test_helper.h"
#include "ui/start/font_registration.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

// Statically linked QML plugins have to be imported by name to be registered.
Q_IMPORT_QML_PLUGIN(TarvoGlobalsPlugin)
Q_IMPORT_QML_PLUGIN(TarvoQmlPlugin)

// Each test file gets its own engine and so a fresh set of globals.
class Setup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { tarvo::ui::register_bundled_fonts(); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine->rootContext()->setContextProperty(QStringLiteral("TestHelper"),
                                              new tarvo::ui::TestHelper(engine));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(tarvo_qml, Setup)

#include "qml_test_main.moc"
