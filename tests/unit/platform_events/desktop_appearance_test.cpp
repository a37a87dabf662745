/*
 * Drives AppearanceWatch against fake desktop portals on private D-Bus session buses. The watch
 * takes no address and finds its bus through the environment, so a test prepares the bus and the
 * environment before it calls start. The first reading is awaited with wait_first_read, and later
 * ones come through a callback that ChangeLog records for the test thread to wait on. The tests
 * cover the values taken, missing, failing, slow and restarted portals, and how soon a watch ends.
 */
#include "platform/desktop_appearance.h"

#include "fake_portal.h"
#include "fake_portal_program.h"
#include "private_bus.h"
#include "support/temp_dir.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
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
    // The callback keeps pointers to this log and to the watch, so neither may be moved once they
    // are attached.
    watch.set_on_change([this, &watch] {
      std::lock_guard lock(mutex);
      seen.push_back(watch.read());
      cv.notify_all();
    });
  }
  // The latest announced reading once one equals `wanted`.
  bool wait_for(const Appearance& wanted, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    // Only the newest reading is compared, so states passed through on the way do not matter. The
    // condition is tested before sleeping, so a reading that came before this call counts too.
    return cv.wait_for(lock, limit, [&] { return !seen.empty() && seen.back() == wanted; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return seen.size();
  }

  // Guards `seen`, which the callback fills while the test thread looks at it. Code that reads
  // `seen` directly must hold it as well.
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Appearance> seen;
};

// Polls the portal's counter every 5 ms and gives up after 5 s, so a watch that does not ask fails
// the test instead of hanging it.
bool wait_for_reads(const test::FakePortal& portal, int reads) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (portal.reads() < reads) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// How often the watch's thread has gone to sleep, each wake-up ending one; -1 without it.
long watch_thread_sleeps() {
  // Each thread of the process has a directory here, and its `comm` file holds the thread's name,
  // which is how the watch's thread is told from the others.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name != "tarvo-portal") continue;
    std::ifstream status(task.path() / "status");
    // Reads the file word by word until the label turns up; the next word is then the count. The
    // kernel raises that count when a thread gives up the processor by itself, as it does when it
    // blocks.
    for (std::string word; status >> word;) {
      if (word != "voluntary_ctxt_switches:") continue;
      long n = -1;
      status >> n;
      return n;
    }
  }
  return -1;
}

// Gives all three followed settings a value, so that a reading shows at once which of them the
// watch took. Scheme 1 is read as dark and 2 as light, and the accent parts run from 0.0 to 1.0.
void set_all(test::FakePortal& portal, guint32 scheme, double r, double g, double b,
             bool animations) {
  portal.set(kAppearance, "color-scheme", g_variant_new_uint32(scheme));
  portal.set(kAppearance, "accent-color", g_variant_new("(ddd)", r, g, b));
  portal.set(kInterface, "enable-animations", g_variant_new_boolean(animations));
}

TEST(AppearanceWatch, ReadsThePortalAtStartAndFollowsItsChanges) {
  // Both portal versions must give the same readings; each round gets a bus of its own, so nothing
  // carries over.
  for (const unsigned version : {1u, 2u}) {
    SCOPED_TRACE("portal version " + std::to_string(version));
    test::PrivateBus bus(test::PrivateBus::Kind::Session);
    ASSERT_EQ(bus.failure(), "");
    test::FakePortal portal(bus.address(), version);
    // The first portal already holds the name, so this one does not serve, but it can still send
    // signals on the same bus.
    test::FakePortal impostor(bus.address(), version);
    ASSERT_TRUE(portal.serving());
    ASSERT_FALSE(impostor.serving());
    set_all(portal, 2, 0.2, 0.4, 0.6, false);

    AppearanceWatch watch = AppearanceWatch::start();
    ASSERT_TRUE(watch.wait_first_read(5s));
    // Each accent part is scaled by 255: 0.2 becomes 51, 0.4 becomes 102 and 0.6 becomes 153.
    EXPECT_EQ(watch.read(), (Appearance{ColorScheme::Light, AccentColor{51, 102, 153}, false}));

    ChangeLog changes;
    changes.attach(watch);
    portal.change(kAppearance, "color-scheme", g_variant_new_uint32(1));
    EXPECT_TRUE(changes.wait_for({ColorScheme::Dark, AccentColor{51, 102, 153}, false}, 2s));
    portal.change(kInterface, "enable-animations", g_variant_new_boolean(TRUE));
    EXPECT_TRUE(changes.wait_for({ColorScheme::Dark, AccentColor{51, 102, 153}, true}, 2s));
    // 1.5 is above the range, so the accent becomes unset; it is neither cut to 255 nor left at
    // the earlier colour.
    portal.change(kAppearance, "accent-color", g_variant_new("(ddd)", 1.5, 0.0, 0.0));
    EXPECT_TRUE(changes.wait_for({ColorScheme::Dark, std::nullopt, true}, 2s));

    // Only the portal's own signal counts, and an unchanged value is no change.
    impostor.change(kAppearance, "color-scheme", g_variant_new_uint32(2));
    portal.change(kAppearance, "color-scheme", g_variant_new_uint32(1));
    portal.change(kInterface, "cursor-size", g_variant_new_int32(48));
    portal.change(kAppearance, "contrast", g_variant_new_uint32(1));
    // Nothing is expected to arrive, so there is no event to wait for; the pause gives a wrong
    // announcement time to show up. The count must stay at the three changes above.
    std::this_thread::sleep_for(300ms);
    // The impostor's signal would have added a Light reading, and the unchanged scheme or the two
    // unfollowed keys a repeated Dark one.
    EXPECT_EQ(changes.count(), 3u);
    EXPECT_EQ(watch.read().scheme, ColorScheme::Dark);
  }
}

struct ValueCase {
  const char* name;
  const char* name_space;
  const char* key;
  // A function and not a value, because a case sends its value twice, once before a start and once
  // as a change, and each use makes a new GVariant.
  GVariant* (*value)();
  // The whole reading, with the keys the case does not touch at their defaults: unknown scheme, no
  // accent, animations on.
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
    // A new portal for each case, so that no setting of the case before is left. The old one goes
    // at the end of the round, which frees the name for the next.
    test::FakePortal portal(bus.address(), 2);
    ASSERT_TRUE(portal.serving()) << c.name;
    portal.set(c.name_space, c.key, c.value());
    const AppearanceWatch at_start = AppearanceWatch::start();
    ASSERT_TRUE(at_start.wait_first_read(5s)) << c.name;
    EXPECT_EQ(at_start.read(), c.expected) << c.name << ", read at start";

    // 99 means nothing for any of the three keys: it is no known scheme, and it has the wrong type
    // for an accent or for animations. The second watch thus starts from the defaults, and only
    // the change below can bring it to the expected reading.
    portal.set(c.name_space, c.key, g_variant_new_uint32(99));
    AppearanceWatch changed = AppearanceWatch::start();
    ASSERT_TRUE(changed.wait_first_read(5s)) << c.name;
    ChangeLog changes;
    changes.attach(changed);
    portal.change(c.name_space, c.key, c.value());
    // A case that ends at the defaults changes nothing, so no announcement comes and there is
    // nothing to wait for.
    if (c.expected != Appearance{}) {
      EXPECT_TRUE(changes.wait_for(c.expected, 2s)) << c.name << ", announced";
    }
    // A last change that is valid shows that the watch still follows the portal after a value it
    // refused. For an accent or animations case, the reading also shows what was made of that
    // value.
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
  // Put into the environment when `bus` is false; null removes the variable instead.
  const char* bus_address;
  // What the bus runs to start a portal, with MARKER for a file it creates; none when null.
  const char* starter;
  // Whether the bus is asked to start a portal.
  bool started;
};

// Without a bus, a portal or its settings the window keeps the defaults, and the start does
// not wait for them: the answer that nothing is there comes at once. Where no portal runs the
// bus is asked to start one; one that fails to start costs nothing more, and the watch still
// ends at once.
TEST(AppearanceWatch, WithoutAPortalTheDefaultsComeAtOnce) {
  const char* failing = "/bin/sh -c 'touch MARKER; exit 1'";
  const std::vector<AbsentCase> cases = {
      {"no session bus", false, false, nullptr, nullptr, false},
      {"a session bus address that leads nowhere", false, false,
       "unix:path=/nonexistent/tarvo-test-bus", nullptr, false},
      {"no portal on the bus and none to start", true, false, nullptr, nullptr, false},
      {"a portal that fails to start", true, false, nullptr, failing, true},
      {"a portal without these settings", true, true, nullptr, "/bin/touch MARKER", false},
  };
  // An empty runtime directory, so that a watch without a bus address cannot find the user's real
  // bus there.
  test_support::TempDir runtime;
  for (const auto& c : cases) {
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    const std::string marker = (runtime.path() / "portal-started").string();
    // The cases share one marker path, so a file left by the case before would look like a portal
    // started in this one.
    std::filesystem::remove(marker);
    // Declared before the portal so that it is destroyed after it, and the portal never outlives
    // its bus.
    std::optional<test::PrivateBus> bus;
    std::optional<test::FakePortal> portal;
    if (c.bus) {
      std::vector<test::PrivateBus::Activatable> activatable;
      if (c.starter) {
        std::string command = c.starter;
        // Each starter that is not null contains MARKER; without it, find would give npos and
        // replace would throw.
        command.replace(command.find("MARKER"), 6, marker);
        activatable.push_back({"org.freedesktop.portal.Desktop", command});
      }
      bus.emplace(test::PrivateBus::Kind::Session, activatable);
      ASSERT_EQ(bus->failure(), "") << c.name;
    } else if (c.bus_address) {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", c.bus_address, 1);
    } else {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    if (c.portal) portal.emplace(bus->address(), 2);
    const auto begin = std::chrono::steady_clock::now();
    {
      // The inner block ends the watch, so the check after it times the start, the first read and
      // the destruction together.
      const AppearanceWatch watch = AppearanceWatch::start();
      EXPECT_TRUE(watch.wait_first_read(5s)) << c.name;
      EXPECT_LT(std::chrono::steady_clock::now() - begin, 500ms) << c.name;
      EXPECT_EQ(watch.read(), Appearance{}) << c.name;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s) << c.name << ": the thread lingered";
    // An unwanted start could create its file a little later, so the check waits before it
    // concludes that there was none.
    if (!c.started) std::this_thread::sleep_for(200ms);
    EXPECT_EQ(std::filesystem::exists(marker), c.started) << c.name << ": a portal started";
    if (portal) {
      // One read for each of the three settings, even though the portal has none of them: a
      // missing key is not asked for again.
      EXPECT_EQ(portal->reads(), 3) << c.name;
    }
  }
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// The program often starts before the portal: a portal that takes the name later is read then,
// one that leaves keeps what it said, and one that comes back with other settings is followed,
// heard again only from the name's owner of the moment.
TEST(AppearanceWatch, FollowsAPortalThatStartsLaterOrRestarts) {
  test::PrivateBus bus(test::PrivateBus::Kind::Session);
  ASSERT_EQ(bus.failure(), "");
  AppearanceWatch watch = AppearanceWatch::start();
  ASSERT_TRUE(watch.wait_first_read(5s));
  EXPECT_EQ(watch.read(), Appearance{});
  ChangeLog changes;
  changes.attach(watch);
  // It waits for a portal without waking, but for its going to sleep after the first read.
  const long sleeps = watch_thread_sleeps();
  std::this_thread::sleep_for(1s);
  EXPECT_GE(sleeps, 0) << "the watch's thread ended";
  EXPECT_LE(watch_thread_sleeps() - sleeps, 1);

  std::optional<test::FakePortal> portal;
  // The settings are handed over at construction because the watch may read as soon as the portal
  // takes the name, before later calls could set them.
  portal.emplace(bus.address(), 2,
                 std::vector<test::FakePortal::Setting>{
                     {kAppearance, "color-scheme", g_variant_new_uint32(2)},
                     {kAppearance, "accent-color", g_variant_new("(ddd)", 0.0, 0.0, 1.0)}});
  ASSERT_TRUE(portal->serving());
  EXPECT_TRUE(changes.wait_for({ColorScheme::Light, AccentColor{0, 0, 255}, true}, 5s));
  // Made while the real portal holds the name. It stays on the bus through the restart, so its
  // signals can be tried against the second owner.
  test::FakePortal impostor(bus.address(), 2);
  ASSERT_FALSE(impostor.serving());

  portal.reset();
  // The new portal speaks version 1 where the first spoke version 2, and it has no accent, so the
  // blue read earlier must disappear and not be carried over.
  portal.emplace(bus.address(), 1,
                 std::vector<test::FakePortal::Setting>{
                     {kAppearance, "color-scheme", g_variant_new_uint32(1)},
                     {kInterface, "enable-animations", g_variant_new_boolean(FALSE)}});
  ASSERT_TRUE(portal->serving());
  EXPECT_TRUE(changes.wait_for({ColorScheme::Dark, std::nullopt, false}, 5s));

  impostor.change(kAppearance, "color-scheme", g_variant_new_uint32(2));
  portal->change(kInterface, "enable-animations", g_variant_new_boolean(TRUE));
  EXPECT_TRUE(changes.wait_for({ColorScheme::Dark, std::nullopt, true}, 5s));
  // Each reading once: nothing when the portal left, nothing from the impostor.
  std::lock_guard lock(changes.mutex);
  // The first portal brought two settings and the second changed all three, yet each gave one
  // entry, so a round of reads is announced as a whole and not key by key.
  EXPECT_EQ(changes.seen, (std::vector<Appearance>{
                              {ColorScheme::Light, AccentColor{0, 0, 255}, true},
                              {ColorScheme::Dark, std::nullopt, false},
                              {ColorScheme::Dark, std::nullopt, true},
                          }));
}

// A session without a running portal whose bus can start one: the read starts it.
TEST(AppearanceWatch, StartsAPortalThatTheBusCanStart) {
  test::PrivateBus bus(
      test::PrivateBus::Kind::Session,
      {test::startable_fake_portal("org.freedesktop.appearance color-scheme 'uint32 2' "
                                   "org.gnome.desktop.interface enable-animations false")});
  ASSERT_EQ(bus.failure(), "");
  AppearanceWatch watch = AppearanceWatch::start();
  ChangeLog changes;
  changes.attach(watch);
  const Appearance light{ColorScheme::Light, std::nullopt, false};
  EXPECT_TRUE(watch.wait_first_read(5s));
  // The started portal may answer before the first read counts as done or only afterwards. If the
  // reading was there before the callback was attached, the log stays empty, so the watch itself
  // is asked first.
  EXPECT_TRUE(watch.read() == light || changes.wait_for(light, 5s));
}

// A portal that fails to read one setting still gives the others, and is followed after.
TEST(AppearanceWatch, OneKeyThatFailsLeavesTheOthers) {
  struct FailureCase {
    const char* name_space;
    const char* key;
    // The failing key at its default and the other two as set below. When the accent fails, for
    // example, the reading is light, no accent, animations off.
    Appearance expected;
  };
  const AccentColor blue{0, 0, 255};
  const std::vector<FailureCase> cases = {
      {kAppearance, "color-scheme", {ColorScheme::Unknown, blue, false}},
      {kAppearance, "accent-color", {ColorScheme::Light, std::nullopt, false}},
      {kInterface, "enable-animations", {ColorScheme::Light, blue, true}},
  };
  test::PrivateBus bus(test::PrivateBus::Kind::Session);
  ASSERT_EQ(bus.failure(), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    test::FakePortal portal(bus.address(), 2);
    ASSERT_TRUE(portal.serving());
    set_all(portal, 2, 0.0, 0.0, 1.0, false);
    portal.fail(c.name_space, c.key);
    AppearanceWatch watch = AppearanceWatch::start();
    ASSERT_TRUE(watch.wait_first_read(5s));
    EXPECT_EQ(watch.read(), c.expected);

    ChangeLog changes;
    changes.attach(watch);
    // In the first case this is the very key whose read failed, so the signal alone must be enough
    // to supply its value.
    portal.change(kAppearance, "color-scheme", g_variant_new_uint32(1));
    Appearance dark = c.expected;
    dark.scheme = ColorScheme::Dark;
    EXPECT_TRUE(changes.wait_for(dark, 2s));
  }
}

TEST(AppearanceWatch, FindsTheUsersBusInTheRuntimeDirectory) {
  test::PrivateBus bus(test::PrivateBus::Kind::Session);
  ASSERT_EQ(bus.failure(), "");
  // The portal is given the bus address directly, so it does not depend on the variables changed
  // below.
  test::FakePortal portal(bus.address(), 2);
  ASSERT_TRUE(portal.serving());
  portal.set(kAppearance, "color-scheme", g_variant_new_uint32(2));
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::setenv("XDG_RUNTIME_DIR", bus.directory().c_str(), 1);
  // With no bus address in the environment, only the runtime directory can lead the watch to this
  // bus, and a Light reading proves that it got there.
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
  // Attached before the answers are released, so the late reading cannot slip by unrecorded.
  changes.attach(watch);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(watch.wait_first_read(150ms));
  const auto waited = std::chrono::steady_clock::now() - begin;
  EXPECT_GE(waited, 150ms);
  EXPECT_LT(waited, 1s);
  // Until the portal answers, a reading gives the defaults and does not block.
  EXPECT_EQ(watch.read(), Appearance{});
  portal.release_answers();
  EXPECT_TRUE(changes.wait_for({ColorScheme::Light, AccentColor{0, 0, 255}, true}, 5s));
  // The first read is done by now, so even a limit of zero succeeds.
  EXPECT_TRUE(watch.wait_first_read(0ms));

  portal.hold_answers();
  // The counter still holds the first watch's reads, so the second watch is measured from here.
  // One more read means that it is waiting on a held answer when the block destroys it.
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
