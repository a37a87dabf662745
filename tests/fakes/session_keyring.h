#pragma once

#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace tarvo::test {

// The session's gnome-keyring as its user handles it: locking the keyring that new items go to,
// as the desktop's lock action does, unlocking it with its password, as typing it into the
// unlock prompt does (gnome-keyring takes it without a prompter), and starting the daemon anew
// without its password. Each call returns why it failed, or nothing.
class SessionKeyring {
 public:
  SessionKeyring();
  SessionKeyring(const SessionKeyring&) = delete;
  SessionKeyring& operator=(const SessionKeyring&) = delete;
  ~SessionKeyring();

  std::string lock();
  std::string unlock(const std::string& password);
  // Deletes every item whose "target" attribute is `target`, also locked ones.
  std::string remove(const std::string& target);
  // Replaces the running daemon with a new one over the same keyring files, not unlocked: what an
  // automatic login or a daemon restart leaves, keyrings loaded locked from their files. A
  // `prompter` names the bus client that the new daemon shows its prompts through.
  std::string restart_locked(const std::string& prompter = "");
  // How many sessions the daemon holds open for its clients, or -1 when it cannot tell.
  int open_sessions();

 private:
  GDBusConnection* connection_ = nullptr;
  std::string failure_;
};

}  // namespace tarvo::test
