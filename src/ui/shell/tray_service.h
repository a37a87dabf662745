#pragma once

#include "core/result.h"

#include <functional>
#include <memory>
#include <string_view>

namespace tarvo::ui {

// The notification-area icon as the window needs it. Its menu reports the chosen entry's id
// ("open" or "quit"); a left click on the icon reports itself. Both arrive on the thread that
// made the icon.
class TrayService {
 public:
  virtual ~TrayService() = default;

  // Makes the icon; once it exists a further call changes nothing. Fails with
  // `IoKind::NotFound` while no tray host runs.
  virtual Status create(std::function<void(std::string_view id)> on_menu,
                        std::function<void()> on_click) = 0;

  // From now on calls `changed`, on this thread, each time a tray host starts or ends. False
  // where the system does not tell: there a host that is missing now never comes.
  virtual bool follow_hosts(std::function<void()> changed) = 0;
};

}  // namespace tarvo::ui
