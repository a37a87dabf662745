// Hidden in the tray, the real window gives the program's read-only data back to the system
// again once what it shows has changed and the changes have settled. Measured on the bundled
// Han font, the largest of that data, in the process's own page table.

#include "run_ui_fakes.h"
#include "run_ui_harness.h"

#include "core/queue.h"
#include "logging/log_command.h"
#include "support/mapped_pages.h"
#include "ui/shell/window_shell.h"
#include "update/update_status.h"

#include <QCoreApplication>
#include <QResource>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvo::ui {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kSettle = WindowShell::kReleaseAfterChanges;
// The shell's timer keeps whole seconds.
constexpr auto kTimerSlack = 1s;

// The font's pages as this process maps them; made once the event loop runs.
class FontPages {
 public:
  FontPages() : resource_(QStringLiteral(":/tarvo/fonts/NotoSansSC-Regular.ttf")) {}

  std::size_t mapped() const { return test_support::mapped_pages(data(), size()); }
  // Under memory pressure the system takes back a few pages of its own; a release takes all.
  bool kept() const { return mapped() > spanned() / 2; }
  bool released() const { return mapped() == 0; }
  // Reads every page, as laying out text in the font reads its tables.
  void read_in() const {
    const volatile unsigned char* bytes = data();
    for (std::size_t i = 0; i < size(); i += page()) (void)bytes[i];
    (void)bytes[size() - 1];
  }
  std::size_t spanned() const {
    const auto begin = reinterpret_cast<std::uintptr_t>(data());
    return (begin + size() + page() - 1) / page() - begin / page();
  }

 private:
  const unsigned char* data() const { return resource_.data(); }
  std::size_t size() const { return static_cast<std::size_t>(resource_.size()); }
  static std::size_t page() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

  QResource resource_;
};

// How often the threads of this process have gone to sleep, summed: each wake-up ends one.
long wake_ups() {
  long sum = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream status(task.path() / "status");
    for (std::string word; status >> word;) {
      if (word == "voluntary_ctxt_switches:") {
        long n = 0;
        status >> n;
        sum += n;
      }
    }
  }
  return sum;
}

bool hidden() { return main_window() && !main_window()->isVisible(); }

// What changes while the window is hidden.
enum class Change { FailedUpdateCheck, ConnectionState, LogRow };

std::string name_of(Change change) {
  switch (change) {
    case Change::FailedUpdateCheck: return "FailedUpdateCheck";
    case Change::ConnectionState: return "ConnectionState";
    case Change::LogRow: return "LogRow";
  }
  return {};
}

// A hidden start with a tray, whose shown content the test changes.
class HiddenPages : public testing::Test {
 protected:
  void SetUp() override {
    if (!first_window_of_process()) GTEST_SKIP() << "run this test in a process of its own";
  }

  // `script` runs once the program is hidden in the tray and its data has been given back.
  Status run(std::function<void()> script) {
    UiOptions o({StartScreen::Main{true, {}}});
    o.stored_config = [] { return storage::ConfigState::loaded(Settings{}); };
    o.make_tray = [this] {
      auto tray = std::make_unique<FakeTray>(tray_creations_);
      tray_ = tray.get();
      return tray;
    };
    o.connection_status = connection_.source();
    o.update_controller = updates_;
    auto [log_sender, log_receiver] = make_queue<LogViewUpdate>(kLogQueueCapacity);
    log_sender_.emplace(std::move(log_sender));
    o.log_updates.emplace(std::move(log_receiver));
    o.start_system_events = [this, script = std::move(script)] {
      QTimer::singleShot(0, qApp, [this, script] {
        font_ = std::make_unique<FontPages>();
        when(
            "the data given back at the hide", [this] { return hidden() && font_->released(); },
            script);
      });
      return std::vector<KeepAlive>{};
    };
    return run_ui(std::move(o));
  }

  // Reads the font in as a layout does, then changes what the window shows.
  void read_in_and_change(Change change) {
    font_->read_in();
    ASSERT_TRUE(font_->kept()) << font_->mapped() << " of " << font_->spanned();
    ++changes_;
    switch (change) {
      case Change::FailedUpdateCheck:
        ASSERT_TRUE(updates_->begin_check());
        updates_->publish_error(update::UpdateStatusKind::Idle, AppError::message("无法检查更新"));
        break;
      case Change::ConnectionState: {
        // Offline and unconfirmed by turns.
        const std::uint8_t state = changes_ % 2 == 0 ? 2 : 3;
        connection_.publish(ConnectionView{false, state});
        break;
      }
      case Change::LogRow: {
        LogRecord record;
        record.time = SharedText("2026/12/28 05:40:00");
        record.message = SharedText("第 " + std::to_string(changes_) + " 条记录");
        ASSERT_EQ(log_sender_->try_send(LogViewUpdate{LogViewUpdate::Record{record}}),
                  SendStatus::Sent);
        break;
      }
    }
  }

  Published<ConnectionView> connection_{ConnectionView{}};
  std::shared_ptr<update::UpdateController> updates_ = std::make_shared<update::UpdateController>();
  std::optional<Sender<LogViewUpdate>> log_sender_;
  std::unique_ptr<FontPages> font_;
  int changes_ = 0;
  FakeTray* tray_ = nullptr;
  int tray_creations_ = 0;
};

class AChange : public HiddenPages, public testing::WithParamInterface<Change> {};

TEST_P(AChange, IsFollowedByAReleaseOnceItHasSettled) {
  Clock::duration waited{};
  ASSERT_TRUE(run([&] {
    read_in_and_change(GetParam());
    const Clock::time_point changed = Clock::now();
    when(
        "the data given back after the change", [&] { return font_->released(); },
        [&, changed] {
          waited = Clock::now() - changed;
          QCoreApplication::exit(0);
        },
        static_cast<int>(std::chrono::milliseconds(kSettle + 10s).count()));
  }));
  EXPECT_GE(waited, kSettle - kTimerSlack);
}

INSTANTIATE_TEST_SUITE_P(Hidden, AChange,
                         testing::Values(Change::FailedUpdateCheck, Change::ConnectionState,
                                         Change::LogRow),
                         [](const auto& info) { return name_of(info.param); });

// Changes closer together than the wait release nothing until the last has settled, and the
// release leaves nothing behind that wakes the program.
TEST_F(HiddenPages, ChangesInARowMakeOneReleaseAndNothingWakesAfterIt) {
  constexpr int kChanges = 4;
  int kept_between_changes = 0;
  Clock::time_point last_change;
  Clock::duration waited{};
  long wakes_after = -1;
  std::function<void(int)> step = [&](int i) {
    if (i > 0 && font_->kept()) ++kept_between_changes;
    if (i == kChanges) {
      when(
          "the data given back after the last change", [&] { return font_->released(); },
          [&] {
            waited = Clock::now() - last_change;
            const long before = wake_ups();
            QTimer::singleShot(2 * kSettle, qApp, [&, before] {
              wakes_after = wake_ups() - before;
              QCoreApplication::exit(0);
            });
          },
          static_cast<int>(std::chrono::milliseconds(kSettle + 10s).count()));
      return;
    }
    read_in_and_change(static_cast<Change>(i % 3));
    last_change = Clock::now();
    QTimer::singleShot(kSettle / 2, qApp, [&step, i] { step(i + 1); });
  };
  ASSERT_TRUE(run([&] { step(0); }));
  EXPECT_EQ(kept_between_changes, kChanges);
  EXPECT_GE(waited, kSettle - kTimerSlack);
  // The timer that ends this test wakes its thread once.
  EXPECT_LE(wakes_after, 1);
}

// A check that runs while the window waits in the tray draws nothing: the busy arc would
// otherwise wake the program for every frame of a window nobody sees.
TEST_F(HiddenPages, ACheckWhileHiddenWakesNothingForTheBusyArc) {
  long wakes = -1;
  ASSERT_TRUE(run([&] {
    connection_.publish(ConnectionView{true, 3});
    // The change lands and its layout runs before the count starts.
    QTimer::singleShot(500ms, qApp, [&] {
      const long before = wake_ups();
      QTimer::singleShot(2s, qApp, [&, before] {
        wakes = wake_ups() - before;
        QCoreApplication::exit(0);
      });
    });
  }));
  // The timer that ends this test wakes its thread once; frames would be about 120.
  EXPECT_LE(wakes, 3);
}

// Shown from the tray before the changes settle, the window keeps its data.
TEST_F(HiddenPages, AWindowShownBeforeTheChangesSettleKeepsItsData) {
  bool kept = false;
  ASSERT_TRUE(run([&] {
    read_in_and_change(Change::LogRow);
    tray_->click();
    when(
        "the shown window", [] { return !hidden(); },
        [&] {
          QTimer::singleShot(kSettle + kTimerSlack, qApp, [&] {
            kept = font_->kept();
            QCoreApplication::exit(0);
          });
        });
  }));
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace tarvo::ui
