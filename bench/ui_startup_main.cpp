// Starts the real window for bench/ui_startup.sh.
//   first-frame: shows the main screen, prints the wall-clock time of the first frame in
//                nanoseconds since the epoch and quits.
//   hidden:      a hidden start that idles until it is killed.
// Both run with a tray that always exists, so that the hidden window stays hidden.

#include "ui/start/run_ui.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using tarvo::ui::StartScreen;

class IdleTray : public tarvo::ui::TrayService {
 public:
  tarvo::Status create(std::function<void(std::string_view)>, std::function<void()>) override {
    return {};
  }
  bool follow_hosts(std::function<void()>) override { return false; }
};

void report_first_frame() {
  for (QWindow* window : QGuiApplication::topLevelWindows()) {
    auto* quick = qobject_cast<QQuickWindow*>(window);
    if (!quick) continue;
    QObject::connect(
        quick, &QQuickWindow::frameSwapped, quick,
        [] {
          static std::atomic<bool> reported{false};
          if (reported.exchange(true)) return;
          const auto now = std::chrono::system_clock::now().time_since_epoch();
          std::printf("%lld\n",
                      static_cast<long long>(
                          std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
          std::fflush(stdout);
          QMetaObject::invokeMethod(
              qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool hidden = argc == 2 && std::strcmp(argv[1], "hidden") == 0;
  if (!hidden && !(argc == 2 && std::strcmp(argv[1], "first-frame") == 0)) return 2;

  tarvo::ui::UiOptions options(StartScreen{StartScreen::Main{hidden, {}}});
  options.make_tray = [] { return std::make_unique<IdleTray>(); };
  if (!hidden) {
    options.start_system_events = [] {
      report_first_frame();
      return std::vector<tarvo::ui::KeepAlive>{};
    };
  }
  const tarvo::Status done = tarvo::ui::run_ui(std::move(options));
  return done ? 0 : 1;
}
