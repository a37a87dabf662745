/*
 * Reads the desktop's accessibility tree over D-Bus and presses its buttons. The constructor asks
 * the session bus for the accessibility bus's address and keeps one connection to it, which all
 * later calls share. nodes() walks down from the registry's root and fills a flat list; wait_for()
 * repeats that whole walk until a match shows, and the node it returns carries the bus name and
 * path that press() needs. After construction a failed call gives a shorter list, an empty
 * optional or false, not an exception.
 */
#include "accessible_tree.h"

#include <stdexcept>
#include <thread>

namespace tarvo::blackbox {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
// Bits of AT-SPI's state set (AtspiStateType).
constexpr int kStateEnabled = 8;
constexpr int kStateShowing = 25;
// Deeper than any window of ours; a guard against a tree that loops.
constexpr int kMaxDepth = 64;

// The state set comes as 32-bit words, lowest bits first: bit 25 is word 0, mask 1 << 25, while a
// bit 40 would be word 1, mask 1 << 8. A set too short to hold the bit reads as not set.
bool has_state(const std::vector<std::uint32_t>& states, int bit) {
  const auto word = static_cast<std::size_t>(bit / 32);
  return word < states.size() && (states[word] & (1u << (bit % 32))) != 0;
}

// Copies the message and frees the error, so the caller must not touch it afterwards.
std::string take_error(GError* error) {
  std::string text = error ? error->message : "no reply";
  if (error) g_error_free(error);
  return text;
}

}  // namespace

AccessibilityBus::AccessibilityBus() {
  GError* error = nullptr;
  GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!session) throw std::runtime_error("no session bus: " + take_error(error));
  GVariant* reply = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  // Released before the reply is checked, so the failing path does not leak it; the reply does not
  // depend on the connection.
  g_object_unref(session);
  if (!reply) throw std::runtime_error("no accessibility bus: " + take_error(error));
  const gchar* address = nullptr;
  // "&s" lends a pointer into the reply, which therefore has to live until the connection has been
  // made.
  g_variant_get(reply, "(&s)", &address);
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  g_variant_unref(reply);
  if (!connection_)
    throw std::runtime_error("cannot join the accessibility bus: " + take_error(error));
}

AccessibilityBus::~AccessibilityBus() {
  if (connection_) g_object_unref(connection_);
}

// Returns a reply the caller must unref, or null on any error, including a reply of another type
// than `reply_type` and no answer within 5 seconds. The error's text is dropped.
GVariant* AccessibilityBus::call(const std::string& bus, const std::string& path,
                                 const char* interface, const char* method, GVariant* args,
                                 const char* reply_type) const {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(connection_, bus.c_str(), path.c_str(), interface,
                                                method, args, G_VARIANT_TYPE(reply_type),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (error) g_error_free(error);
  return reply;
}

// Adds the node before its children. Without a role the node and all below it are left out;
// without a name or state it stays in with the defaults.
void AccessibilityBus::walk(const std::string& bus, const std::string& path, int depth,
                            std::vector<AccessibleNode>& out) const {
  if (depth > kMaxDepth) return;
  AccessibleNode node{bus, path, {}, {}, false, false};
  GVariant* role = call(bus, path, kAccessible, "GetRoleName", nullptr, "(s)");
  if (!role) return;
  const gchar* role_name = nullptr;
  g_variant_get(role, "(&s)", &role_name);
  node.role = role_name;
  g_variant_unref(role);
  // An application's root answers no property read in Qt's bridge; its name is not needed.
  if (GVariant* name = call(bus, path, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", kAccessible, "Name"), "(v)")) {
    GVariant* value = nullptr;
    g_variant_get(name, "(v)", &value);
    // The property arrives boxed in a variant and could hold another type, which
    // g_variant_get_string does not accept.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
      node.name = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(name);
  }
  if (GVariant* state = call(bus, path, kAccessible, "GetState", nullptr, "(au)")) {
    std::vector<std::uint32_t> words;
    GVariantIter* iter = nullptr;
    g_variant_get(state, "(au)", &iter);
    guint32 word = 0;
    while (g_variant_iter_next(iter, "u", &word)) words.push_back(word);
    g_variant_iter_free(iter);
    g_variant_unref(state);
    node.showing = has_state(words, kStateShowing);
    node.enabled = has_state(words, kStateEnabled);
  }
  out.push_back(node);
  GVariant* children = call(bus, path, kAccessible, "GetChildren", nullptr, "(a(so))");
  if (!children) return;
  GVariantIter* iter = nullptr;
  g_variant_get(children, "(a(so))", &iter);
  const gchar* child_bus = nullptr;
  const gchar* child_path = nullptr;
  // Copies of the borrowed strings, so the reply can be released before the recursion instead of
  // one staying open per level.
  std::vector<std::pair<std::string, std::string>> next;
  while (g_variant_iter_next(iter, "(&s&o)", &child_bus, &child_path))
    next.emplace_back(child_bus, child_path);
  g_variant_iter_free(iter);
  g_variant_unref(children);
  for (const auto& [b, p] : next) walk(b, p, depth + 1, out);
}

std::vector<AccessibleNode> AccessibilityBus::nodes() const {
  std::vector<AccessibleNode> out;
  walk("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", 0, out);
  return out;
}

std::optional<AccessibleNode> AccessibilityBus::wait_for(const std::string& role,
                                                         const std::string& name,
                                                         std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // The deadline is looked at only after a full walk, so even a limit of zero reads the tree
    // once, and a slow walk can overrun the limit.
    for (const AccessibleNode& n : nodes()) {
      if (n.showing && n.role == role && n.name == name) return n;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(200ms);
  }
}

// True only when the application itself reports the action as done; what the press changes on
// screen has to be waited for separately.
bool AccessibilityBus::press(const AccessibleNode& node) const {
  GVariant* reply = call(node.bus, node.path, "org.a11y.atspi.Action", "DoAction",
                         g_variant_new("(i)", 0), "(b)");
  if (!reply) return false;
  gboolean done = FALSE;
  g_variant_get(reply, "(b)", &done);
  g_variant_unref(reply);
  return done != FALSE;
}

}  // namespace tarvo::blackbox
