/*
 * Runs a GLib main loop on a private context in a second thread and answers D-Bus setting reads
 * there from a table that the caller's thread fills. The constructor loads the table, starts
 * serve() and blocks until the start has succeeded or failed. Calls then arrive through
 * on_method_call() at answer(), which replies with a value or an error or parks the reply for
 * release_answers(). mutex_ guards what both threads touch while the loop runs, such as the table,
 * the counters and the held replies. The destructor stops the loop and joins the thread before it
 * frees anything the thread uses.
 */
#include "fake_portal.h"

#include "private_bus.h"

#include <gio/gio.h>

#include <string_view>

namespace tarvo::test {
namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

// GDBus checks calls against this XML before it dispatches them, so with version 1 a ReadOne call
// gets an unknown-method error and never reaches answer().
std::string introspection(unsigned version) {
  const std::string read_one = R"(
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>)";
  return R"(<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>)" +
         (version >= 2 ? read_one : std::string()) + R"(
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
</node>)";
}

}  // namespace

FakePortal::FakePortal(const std::string& address, unsigned version,
                       const std::vector<Setting>& settings)
    : version_(version), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  for (const auto& setting : settings) set(setting.name_space, setting.key, setting.value);
  thread_ = std::thread([this, address] { serve(address); });
  std::unique_lock lock(mutex_);
  // start_done_ is set even when connecting fails, so this wait ends either way. connection_ and
  // serving_ are written before it and are settled once the constructor returns.
  started_.wait(lock, [this] { return start_done_; });
}

FakePortal::~FakePortal() {
  // Comes first, while the loop and the connection still exist, so that callers left waiting get
  // their replies and the held references are dropped.
  release_answers();
  // Through the loop's own context: a quit asked before the loop runs would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_, nullptr);
  g_source_attach(quit, context_);
  // The context holds its own reference to the source after the attach.
  g_source_unref(quit);
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
  // Waits for the join, since answer() reads these values on the other thread.
  for (auto& [key, value] : settings_) g_variant_unref(value);
}

void FakePortal::serve(const std::string& address) {
  // GDBus delivers method calls and signals to the context that is the thread's default at
  // registration, so this has to precede the connection and the object.
  g_main_context_push_thread_default(context_);
  connection_ = connect_to_bus(address);
  GDBusNodeInfo* node = nullptr;
  unsigned registration = 0;
  if (connection_) {
    g_signal_connect(connection_, "closed", G_CALLBACK(on_closed), this);
    node = g_dbus_node_info_new_for_xml(introspection(version_).c_str(), nullptr);
    static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
    registration = g_dbus_connection_register_object(connection_, kPath, node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    // The name is asked for only once the object is registered, so a client that sees the name
    // appear finds something to call. If the name is refused, the loop still runs with serving_
    // false.
    serving_ = registration != 0 && own_bus_name(connection_, "org.freedesktop.portal.Desktop");
  }
  {
    std::lock_guard lock(mutex_);
    start_done_ = true;
  }
  started_.notify_all();
  if (connection_) g_main_loop_run(loop_);
  if (registration != 0) g_dbus_connection_unregister_object(connection_, registration);
  if (node) g_dbus_node_info_unref(node);
  if (connection_) {
    // Disconnected before the close below, so that closing the connection here doesn't set
    // closed_.
    g_signal_handlers_disconnect_by_data(connection_, this);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
  }
  g_main_context_pop_thread_default(context_);
}

void FakePortal::on_closed(GDBusConnection*, int, void*, void* self) {
  auto* portal = static_cast<FakePortal*>(self);
  {
    std::lock_guard lock(portal->mutex_);
    portal->closed_ = true;
  }
  portal->disconnected_.notify_all();
}

void FakePortal::wait_until_disconnected() {
  std::unique_lock lock(mutex_);
  disconnected_.wait(lock, [this] { return closed_; });
}

void FakePortal::on_method_call(GDBusConnection*, const char*, const char*, const char*,
                                const char* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, void* self) {
  static_cast<FakePortal*>(self)->answer(method, parameters, invocation);
}

void FakePortal::answer(const char* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation) {
  const char* name_space = nullptr;
  const char* key = nullptr;
  // "&s" borrows the strings from `parameters`, which must outlive their use here; the lookups
  // build their own std::string keys.
  g_variant_get(parameters, "(&s&s)", &name_space, &key);
  std::lock_guard lock(mutex_);
  // Counted ahead of every branch, so failed, unknown and held reads count too.
  ++reads_;
  if (failing_.contains({name_space, key})) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                               "The backend failed to read the setting");
    return;
  }
  const auto found = settings_.find({name_space, key});
  if (found == settings_.end()) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.portal.Error.NotFound",
                                               "Requested setting not found");
    return;
  }
  GVariant* value = found->second;
  // The table's value isn't floating, so the tuple takes a reference of its own and the table
  // keeps its one. For uint32 2, ReadOne returns (<uint32 2>,) and Read returns (<<uint32 2>>,).
  GVariant* reply = std::string_view(method) == "ReadOne"
                        ? g_variant_new("(v)", value)
                        : g_variant_new("(v)", g_variant_new_variant(value));
  if (holding_) {
    // Only found values get here; the errors above have already gone out. The reply is floating,
    // so it is sunk to outlive this call, and the invocation stays pending until it is answered.
    held_.emplace_back(invocation, g_variant_ref_sink(reply));
    return;
  }
  g_dbus_method_invocation_return_value(invocation, reply);
}

void FakePortal::set(const std::string& name_space, const std::string& key, GVariant* value) {
  // Sinks a floating value or adds a reference to an owned one. Doing so before the old value is
  // released keeps it alive even if the same value is set again.
  g_variant_ref_sink(value);
  std::lock_guard lock(mutex_);
  GVariant*& slot = settings_[{name_space, key}];
  if (slot) g_variant_unref(slot);
  slot = value;
}

void FakePortal::change(const std::string& name_space, const std::string& key, GVariant* value) {
  set(name_space, key, value);
  // Sent after the table is updated, so a client that reads again on the signal gets the new
  // value. The null destination makes it a broadcast.
  g_dbus_connection_emit_signal(connection_, nullptr, kPath, kInterface, "SettingChanged",
                                g_variant_new("(ssv)", name_space.c_str(), key.c_str(), value),
                                nullptr);
  g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

void FakePortal::fail(const std::string& name_space, const std::string& key) {
  std::lock_guard lock(mutex_);
  failing_.insert({name_space, key});
}

void FakePortal::hold_answers() {
  std::lock_guard lock(mutex_);
  holding_ = true;
}

void FakePortal::release_answers() {
  std::vector<std::pair<GDBusMethodInvocation*, GVariant*>> held;
  {
    std::lock_guard lock(mutex_);
    holding_ = false;
    // Swapped out so that the replies are sent without the mutex, and a read arriving meanwhile is
    // answered directly.
    held.swap(held_);
  }
  for (auto& [invocation, reply] : held) {
    g_dbus_method_invocation_return_value(invocation, reply);
    // Returning the value took its own reference, so this drops the one from answer().
    g_variant_unref(reply);
  }
  if (connection_) g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
}

int FakePortal::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace tarvo::test
