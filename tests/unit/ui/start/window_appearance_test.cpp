// The real window started beside a stand-in desktop portal on a private session bus.

// Before Qt, whose keyword macros would rewrite GLib's declarations.
#include <gio/gio.h>

#include "ui/start/run_ui.h"

#include "fake_portal.h"
#include "fake_portal_program.h"
#include "private_bus.h"
#include "run_ui_harness.h"

#include "ui/globals/system_theme.h"
#include "ui/globals/window_event_state.h"
#include "ui/globals/window_globals.h"

#include <QCoreApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::ui {
namespace {

constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kInterface = "org.gnome.desktop.interface";

// The translucent backgrounds as the offscreen window shows them, over black.
const QColor kLight(0xD3, 0xD3, 0xD3);
const QColor kDark(0x1F, 0x1F, 0x1F);

QQuickItem* item(const char* name) {
  return main_window()->findChild<QQuickItem*>(QLatin1String(name));
}

// The software renderer and a blend may leave a channel one or two off.
bool near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
         std::abs(a.blue() - b.blue()) <= 2;
}

QColor background_color() { return item("window_background")->property("color").value<QColor>(); }

// A pixel of the window's bottom margin, where only the background is drawn.
QColor background_pixel() {
  const QImage image = main_window()->grabWindow();
  const double ratio = main_window()->devicePixelRatio();
  return image.pixelColor(qRound(main_window()->width() / 2 * ratio),
                          qRound((main_window()->height() - 8) * ratio));
}

bool revealed() {
  QQuickWindow* w = main_window();
  return w && w->isExposed() && !globals()->window_event_state()->content_hidden();
}

// The slot of each navigation entry, in order.
std::vector<QQuickItem*> page_slots() {
  std::vector<QQuickItem*> pages;
  for (QQuickItem* child : item("page_area")->childItems()) {
    if (child->property("is_current").isValid()) pages.push_back(child);
  }
  return pages;
}

void switch_to_page(int page) {
  item("navigation_strip")->parentItem()->setProperty("current_page", page);
}

bool light_background() {
  return background_color() == QColor(0xDE, 0xDE, 0xDE, 0xF2) && near(background_pixel(), kLight);
}

class WindowAppearance : public testing::Test {
 protected:
  WindowAppearance() = default;
  // A session bus that starts the stand-in portal with `arguments` when a message asks for it.
  explicit WindowAppearance(const std::string& arguments)
      : bus_(test::PrivateBus::Kind::Session, {test::startable_fake_portal(arguments)}) {}

  void SetUp() override {
    if (!first_window_of_process()) GTEST_SKIP() << "run this test in a process of its own";
    ASSERT_EQ(bus_.failure(), "");
  }

  // Starts the portal with its settings set by `fill`; runs the window until `script`, started
  // on the event loop before the window is first shown, ends the loop.
  void run(const std::function<void(test::FakePortal&)>& fill, std::function<void()> script) {
    if (fill) {
      portal_.emplace(bus_.address(), 2);
      ASSERT_TRUE(portal_->serving());
      fill(*portal_);
    }
    UiOptions o({StartScreen::Main{false, {}}});
    o.start_system_events = [script = std::move(script)] {
      QTimer::singleShot(0, qApp, script);
      return std::vector<KeepAlive>{};
    };
    EXPECT_TRUE(run_ui(std::move(o)));
  }

  // Notes the background's colour at the window's first frame.
  void watch_first_frame() {
    QObject::connect(
        main_window(), &QQuickWindow::frameSwapped, main_window(),
        [this] {
          if (!first_frame_) first_frame_ = background_color();
        },
        Qt::DirectConnection);
  }

  test::PrivateBus bus_{test::PrivateBus::Kind::Session};
  std::optional<test::FakePortal> portal_;
  std::optional<QColor> first_frame_;
};

TEST_F(WindowAppearance, StartsLightFromTheFirstFrameAndTurnsDarkWithoutARestart) {
  bool passed_between = false;
  run([](test::FakePortal& p) { p.set(kAppearance, "color-scheme", g_variant_new_uint32(2)); },
      [&] {
        watch_first_frame();
        when("the revealed window", revealed, [&] {
          EXPECT_EQ(first_frame_.value_or(QColor()).name(QColor::HexArgb),
                    QStringLiteral("#f2dedede"));
          EXPECT_TRUE(near(background_pixel(), kLight)) << background_pixel().name().toStdString();
          portal_->change(kAppearance, "color-scheme", g_variant_new_uint32(1));
          when(
              "the dark background",
              [&] {
                const QColor now = background_color();
                if (now != QColor(0xDE, 0xDE, 0xDE, 0xF2) &&
                    now != QColor(0x21, 0x21, 0x21, 0xF2)) {
                  passed_between = true;
                }
                return now == QColor(0x21, 0x21, 0x21, 0xF2) && near(background_pixel(), kDark);
              },
              [] { QCoreApplication::exit(0); });
        });
      });
  EXPECT_TRUE(passed_between) << "the colour did not move through its transition";
}

// The program starts at logon, often before the portal: the window follows the portal once it
// comes, without a restart.
TEST_F(WindowAppearance, TurnsLightWhenThePortalStartsAfterTheProgram) {
  run({}, [&] {
    when("the revealed window", revealed, [&] {
      EXPECT_TRUE(near(background_pixel(), kDark)) << background_pixel().name().toStdString();
      QTimer::singleShot(3000, qApp, [&] {
        portal_.emplace(bus_.address(), 2,
                        std::vector<test::FakePortal::Setting>{
                            {kAppearance, "color-scheme", g_variant_new_uint32(2)}});
        EXPECT_TRUE(portal_->serving());
        when(
            "the light background", light_background, [] { QCoreApplication::exit(0); }, 10000);
      });
    });
  });
}

class WindowAppearanceWithAStartablePortal : public WindowAppearance {
 protected:
  WindowAppearanceWithAStartablePortal()
      : WindowAppearance("org.freedesktop.appearance color-scheme 'uint32 2'") {}
};

// No portal runs, but the session bus can start one: the program has it started and reads it.
TEST_F(WindowAppearanceWithAStartablePortal, StartsThePortalAndTurnsLight) {
  run({}, [&] {
    when("the revealed window", revealed, [&] {
      when(
          "the light background", light_background, [] { QCoreApplication::exit(0); }, 10000);
    });
  });
}

// Without a portal the window is dark, as the desktop said nothing.
TEST_F(WindowAppearance, WithoutAPortalStartsDark) {
  run({}, [&] {
    watch_first_frame();
    when("the revealed window", revealed, [&] {
      EXPECT_EQ(first_frame_.value_or(QColor()).name(QColor::HexArgb), QStringLiteral("#f2212121"));
      EXPECT_TRUE(near(background_pixel(), kDark)) << background_pixel().name().toStdString();
      EXPECT_TRUE(globals()->system_theme()->animations());
      QCoreApplication::exit(0);
    });
  });
}

// With the desktop's animations off a page switch lands at once; turned on again, the next
// switch fades.
TEST_F(WindowAppearance, WithAnimationsOffAPageSwitchTakesItsValueAtOnce) {
  run(
      [](test::FakePortal& p) {
        p.set(kInterface, "enable-animations", g_variant_new_boolean(FALSE));
      },
      [&] {
        when("the revealed window", revealed, [&] {
          const std::vector<QQuickItem*> pages = page_slots();
          if (pages.size() != 4u) {
            ADD_FAILURE() << pages.size() << " page slots";
            QCoreApplication::exit(1);
            return;
          }
          switch_to_page(2);
          EXPECT_EQ(pages[0]->opacity(), 0.0);
          EXPECT_EQ(pages[2]->opacity(), 1.0);
          EXPECT_EQ(pages[2]->x(), 0.0);
          portal_->change(kInterface, "enable-animations", g_variant_new_boolean(TRUE));
          when(
              "the animations on", [] { return globals()->system_theme()->animations(); },
              [pages] {
                switch_to_page(0);
                EXPECT_LT(pages[0]->opacity(), 1.0) << "the switch did not fade";
                when(
                    "the faded-in page", [pages] { return pages[0]->opacity() == 1.0; },
                    [] { QCoreApplication::exit(0); });
              });
        });
      });
}

}  // namespace
}  // namespace tarvo::ui
