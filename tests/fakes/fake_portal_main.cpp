// The stand-in desktop portal as a program of its own, for a session bus to start when a read
// asks for it, or for a person to start by hand beside the program:
//   tarvo_fake_portal [NAMESPACE KEY VALUE]...
// e.g. tarvo_fake_portal org.freedesktop.appearance color-scheme 'uint32 2'. VALUE is GVariant
// text. It serves the bus that started it, else DBUS_SESSION_BUS_ADDRESS, and ends with the bus.

#include "fake_portal.h"

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const char* address = std::getenv("DBUS_STARTER_ADDRESS");
  if (!address || !*address) address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address || (argc - 1) % 3 != 0) {
    std::fprintf(stderr, "usage: DBUS_SESSION_BUS_ADDRESS=... %s [NAMESPACE KEY VALUE]...\n",
                 argv[0]);
    return 2;
  }
  std::vector<tarvo::test::FakePortal::Setting> settings;
  for (int i = 1; i + 2 < argc; i += 3) {
    GError* error = nullptr;
    GVariant* value = g_variant_parse(nullptr, argv[i + 2], nullptr, nullptr, &error);
    if (!value) {
      std::fprintf(stderr, "%s: %s\n", argv[i + 2], error->message);
      g_error_free(error);
      return 2;
    }
    settings.push_back({argv[i], argv[i + 1], value});
  }
  tarvo::test::FakePortal portal(address, 2, settings);
  for (const auto& setting : settings) g_variant_unref(setting.value);
  if (!portal.serving()) {
    std::fprintf(stderr, "could not take org.freedesktop.portal.Desktop\n");
    return 1;
  }
  portal.wait_until_disconnected();
  return 0;
}
