#include "platform/desktop_appearance.h"

#include "fake_portal.h"
#include "private_bus.h"
#include "support/temp_dir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kInterface = "org.gnome.desktop.interface";

// The readings that a watch announced, each taken as it was announced.
struct ChangeLog {
  void attach(AppearanceWatch& watch) {
    watch.set_on_change([this, &watch] {
      std::lock_guard lock(mutex);
      seen.push_back(watch.read());
      cv.notify_all();
    });
  }
  // The latest announced reading once one equals `wanted`.
  bool wait_for(const Appearance& wanted, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, [&] { return !seen.empty() && seen.back() == wanted; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return seen.size();
  }

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Appearance> seen;
};

bool wait_for_reads(const test::FakePortal& portal, int reads) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (portal.reads() < reads) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void set_all(test::FakePortal& portal, guint32 scheme, double r, double g, double b,
             bool animations) {
  portal.set(kAppearance, "color-scheme", g_variant_new_uint32(scheme));
  portal.set(kAppearance, "accent-color", g_variant_new("(ddd)", r, g, b));
  portal.set(kInterface, "enable-animations", g_variant_new_boolean(animations));
}

TEST(AppearanceWatch, ReadsThePortalAtStartAndFollowsItsChanges) {
  for (const unsigned version : {1u, 2u}) {
    SCOPED_TRACE("portal version " + std::to_string(version));
    test::PrivateBus bus(test::PrivateBus::Kind::Session);
    ASSERT_EQ(bus.failure(), "");
    test::FakePortal portal(bus.address(), version);
    test::FakePortal impostor(bus.address(), version);
    ASSERT_TRUE(portal.serving());
    ASSERT_FALSE(impostor.serving());
    set_all(portal, 2, 0.2, 0.4, 0.6, false);

    AppearanceWatch watch = AppearanceWatch::start();
    ASSERT_TRUE(watch.wait_first_read(5s));
    EXPECT_EQ(watch.read(), (Appearance{ColorScheme::Light, AccentColor{51, 102, 153}, false}));

    ChangeLog changes;
    changes.attach(watch);
    portal.change(kAppearance, "color-scheme", g_variant_new_uint32(1));
    EXPECT_TRUE(changes.wait_for({ColorScheme::Dark, AccentColor{51, 102, 153}, false}, 2s));
    portal.change(kInterface, "enable-animations", g_variant_new_boolean(TRUE));
    EXPECT_TRUE(changes.wait_for({ColorScheme::Dark, AccentColor{51, 102, 153}, true}, 2s));
    portal.change(kAppearance, "accent-color", g_variant_new("(ddd)", 1.5, 0.0, 0.0));
    EXPECT_TRUE(changes.wait_for({ColorScheme::Dark, std::nullopt, true}, 2s));

    // Only the portal's own signal counts, and an unchanged value is no change.
    impostor.change(kAppearance, "color-scheme", g_variant_new_uint32(2));
    portal.change(kAppearance, "color-scheme", g_variant_new_uint32(1));
    portal.change(kInterface, "cursor-size", g_variant_new_int32(48));
    portal.change(kAppearance, "contrast", g_variant_new_uint32(1));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(changes.count(), 3u);
    EXPECT_EQ(watch.read().scheme, ColorScheme::Dark);
  }
}

struct ValueCase {
  const char* name;
  const char* name_space;
  const char* key;
  GVariant* (*value)();
  Appearance expected;
};

TEST(AppearanceWatch, TakesOnlyTheValuesThatMeanSomething) {
  const AccentColor blue{0, 0, 255};
  const std::vector<ValueCase> cases = {
      {"no preference", kAppearance, "color-scheme", [] { return g_variant_new_uint32(0); }, {}},
      {"dark",
       kAppearance,
       "color-scheme",
       [] { return g_variant_new_uint32(1); },
       {ColorScheme::Dark, std::nullopt, true}},
      {"light",
       kAppearance,
       "color-scheme",
       [] { return g_variant_new_uint32(2); },
       {ColorScheme::Light, std::nullopt, true}},
      {"a scheme of a later version",
       kAppearance,
       "color-scheme",
       [] { return g_variant_new_uint32(3); },
       {}},
      {"a scheme of the wrong type",
       kAppearance,
       "color-scheme",
       [] { return g_variant_new_int32(2); },
       {}},
      {"an accent at the ends of the range",
       kAppearance,
       "accent-color",
       [] { return g_variant_new("(ddd)", 0.0, 0.0, 1.0); },
       {ColorScheme::Unknown, blue, true}},
      {"an accent below the range",
       kAppearance,
       "accent-color",
       [] { return g_variant_new("(ddd)", 0.0, -0.1, 1.0); },
       {}},
      {"an accent that is not a number",
       kAppearance,
       "accent-color",
       [] { return g_variant_new("(ddd)", std::nan(""), 0.0, 1.0); },
       {}},
      {"an accent of the wrong type",
       kAppearance,
       "accent-color",
       [] { return g_variant_new("(iii)", 0, 0, 255); },
       {}},
      {"animations off",
       kInterface,
       "enable-animations",
       [] { return g_variant_new_boolean(FALSE); },
       {ColorScheme::Unknown, std::nullopt, false}},
      {"animations of the wrong type",
       kInterface,
       "enable-animations",
       [] { return g_variant_new_uint32(0); },
       {}},
  };
  test::PrivateBus bus(test::PrivateBus::Kind::Session);
  ASSERT_EQ(bus.failure(), "");
  for (const auto& c : cases) {
    test::FakePortal portal(bus.address(), 2);
    ASSERT_TRUE(portal.serving()) << c.name;
    portal.set(c.name_space, c.key, c.value());
    const AppearanceWatch at_start = AppearanceWatch::start();
    ASSERT_TRUE(at_start.wait_first_read(5s)) << c.name;
    EXPECT_EQ(at_start.read(), c.expected) << c.name << ", read at start";

    portal.set(c.name_space, c.key, g_variant_new_uint32(99));
    AppearanceWatch changed = AppearanceWatch::start();
    ASSERT_TRUE(changed.wait_first_read(5s)) << c.name;
    ChangeLog changes;
    changes.attach(changed);
    portal.change(c.name_space, c.key, c.value());
    if (c.expected != Appearance{}) {
      EXPECT_TRUE(changes.wait_for(c.expected, 2s)) << c.name << ", announced";
    }
    portal.change(kAppearance, "color-scheme", g_variant_new_uint32(2));
    Appearance last = c.expected;
    last.scheme = ColorScheme::Light;
    EXPECT_TRUE(changes.wait_for(last, 2s)) << c.name << ", then light";
  }
}

struct AbsentCase {
  const char* name;
  bool bus;
  bool portal;
  const char* bus_address;
};

// Without a bus, a portal or its settings the window keeps the defaults, and the start does
// not wait for them: the answer that nothing is there comes at once, and no portal is started.
TEST(AppearanceWatch, WithoutAPortalTheDefaultsComeAtOnce) {
  const std::vector<AbsentCase> cases = {
      {"no session bus", false, false, nullptr},
      {"a session bus address that leads nowhere", false, false,
       "unix:path=/nonexistent/tarvo-test-bus"},
      {"no portal on the bus", true, false, nullptr},
      {"a portal without these settings", true, true, nullptr},
  };
  test_support::TempDir runtime;
  for (const auto& c : cases) {
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::string marker = (runtime.path() / "portal-started").string();
    std::optional<test::PrivateBus> bus;
    std::optional<test::FakePortal> portal;
    if (c.bus) {
      bus.emplace(test::PrivateBus::Kind::Session,
                  std::vector<test::PrivateBus::Activatable>{
                      {"org.freedesktop.portal.Desktop", "/bin/touch " + marker}});
      ASSERT_EQ(bus->failure(), "") << c.name;
    } else if (c.bus_address) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", c.bus_address, 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (c.portal) portal.emplace(bus->address(), 2);
    const auto begin = std::chrono::steady_clock::now();
    {
      const AppearanceWatch watch = AppearanceWatch::start();
      EXPECT_TRUE(watch.wait_first_read(5s)) << c.name;
      EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms) << c.name;
      EXPECT_EQ(watch.read(), Appearance{}) << c.name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s) << c.name << ": the thread lingered";
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(std::filesystem::exists(marker)) << c.name << ": a portal was started";
    if (portal) {
      EXPECT_EQ(portal->reads(), 3) << c.name;
    }
  }
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(AppearanceWatch, FindsTheUsersBusInTheRuntimeDirectory) {
  test::PrivateBus bus(test::PrivateBus::Kind::Session);
  ASSERT_EQ(bus.failure(), "");
  test::FakePortal portal(bus.address(), 2);
  ASSERT_TRUE(portal.serving());
  portal.set(kAppearance, "color-scheme", g_variant_new_uint32(2));
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", bus.directory().c_str(), 1);
  const AppearanceWatch watch = AppearanceWatch::start();
  ASSERT_TRUE(watch.wait_first_read(5s));
  EXPECT_EQ(watch.read().scheme, ColorScheme::Light);
}

// A portal that is slow to answer holds the start only for the wait it is given; its answer
// still arrives, as a change, and a watch ended while it waits ends at once.
TEST(AppearanceWatch, ASlowPortalCostsTheStartOnlyTheWait) {
  test::PrivateBus bus(test::PrivateBus::Kind::Session);
  ASSERT_EQ(bus.failure(), "");
  test::FakePortal portal(bus.address(), 2);
  ASSERT_TRUE(portal.serving());
  set_all(portal, 2, 0.0, 0.0, 1.0, true);
  portal.hold_answers();

  AppearanceWatch watch = AppearanceWatch::start();
  ChangeLog changes;
  changes.attach(watch);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(watch.wait_first_read(150ms));
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 1s);
  EXPECT_EQ(watch.read(), Appearance{});
  portal.release_answers();
  EXPECT_TRUE(changes.wait_for({ColorScheme::Light, AccentColor{0, 0, 255}, true}, 5s));
  EXPECT_TRUE(watch.wait_first_read(0ms));

  portal.hold_answers();
  const int reads_before = portal.reads();
  const auto second = std::chrono::steady_clock::now();
  {
    const AppearanceWatch stopped = AppearanceWatch::start();
    ASSERT_TRUE(wait_for_reads(portal, reads_before + 1));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - second, 1s);
}

}  // namespace
}  // namespace tarvo::platform
