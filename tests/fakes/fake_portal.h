#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GVariant GVariant;

namespace tarvo::test {

// A client of a session bus that plays the desktop portal's Settings: it owns
// org.freedesktop.portal.Desktop and answers from a table of its own, on a thread of its own.
// Version 2 answers ReadOne and Read; version 1 has only Read, whose answer wraps the value in
// one more variant.
class FakePortal {
 public:
  // A setting it holds from the start; a floating value is taken over.
  struct Setting {
    std::string name_space;
    std::string key;
    GVariant* value;
  };

  // Holds `settings` before it takes the name, so that its first reader finds them.
  FakePortal(const std::string& address, unsigned version,
             const std::vector<Setting>& settings = {});
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;
  ~FakePortal();

  // True once it owns the name and serves the object; without the name it can still send
  // signals, as an impostor.
  bool serving() const { return serving_; }
  // Sets a setting (a floating value is taken over); the next read answers with it.
  void set(const std::string& name_space, const std::string& key, GVariant* value);
  // Sets it and sends SettingChanged, waiting until the bus has the signal.
  void change(const std::string& name_space, const std::string& key, GVariant* value);
  // Answers every read of this setting with an error from now on, as a portal whose backend
  // fails.
  void fail(const std::string& name_space, const std::string& key);
  // Keeps every answer back from now on, as a portal that hangs.
  void hold_answers();
  // Sends what it kept back and answers at once again.
  void release_answers();
  // How many reads it was asked, answered or not.
  int reads() const;
  // Returns once the bus has closed its connection, as when the bus ends.
  void wait_until_disconnected();

 private:
  static void on_method_call(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, void* self);
  void answer(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void serve(const std::string& address);
  static void on_closed(GDBusConnection*, int, void*, void* self);

  unsigned version_;
  GMainContext* context_;
  GMainLoop* loop_;
  GDBusConnection* connection_ = nullptr;
  bool serving_ = false;
  mutable std::mutex mutex_;
  std::condition_variable started_;
  bool start_done_ = false;
  std::map<std::pair<std::string, std::string>, GVariant*> settings_;
  std::set<std::pair<std::string, std::string>> failing_;
  std::condition_variable disconnected_;
  bool closed_ = false;
  bool holding_ = false;
  std::vector<std::pair<GDBusMethodInvocation*, GVariant*>> held_;
  int reads_ = 0;
  std::thread thread_;
};

}  // namespace tarvo::test
