#pragma once

#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace tarvo::test {

// The session's gnome-keyring as its user handles it: locking the keyring that new items go to,
// as the desktop's lock action does, and unlocking it with its password, as typing it into the
// unlock prompt does (gnome-keyring takes it without a prompter). Each call returns why it
// failed, or nothing.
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

 private:
  GDBusConnection* connection_ = nullptr;
  std::string failure_;
};

}  // namespace tarvo::test
