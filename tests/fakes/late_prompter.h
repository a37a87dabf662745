#pragma once

#include <chrono>
#include <string>

namespace tarvo::test {

// A stand-in of the desktop's prompter (gcr's own test prompter) on the session bus, answering
// the keyring's prompts as a person would, as late as asked. One lives at a time.
class LatePrompter {
 public:
  LatePrompter();
  LatePrompter(const LatePrompter&) = delete;
  LatePrompter& operator=(const LatePrompter&) = delete;
  ~LatePrompter();

  // The bus name a keyring daemon is pointed at (SessionKeyring::restart_locked).
  const std::string& bus_name() const { return bus_name_; }
  // The next prompt is answered after `delay`: with `password` typed in, or dismissed.
  void type_password(const std::string& password, std::chrono::milliseconds delay);
  void dismiss(std::chrono::milliseconds delay);
  // True while an answer waits for its prompt.
  bool expecting() const;
  // True while a prompt is open.
  bool prompting() const;

 private:
  std::string bus_name_;
};

}  // namespace tarvo::test
