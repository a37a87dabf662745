#pragma once

#include "private_bus.h"

#include <string>

namespace tarvo::test {

// The stand-in portal as a name the bus starts when a message asks for it, answering the
// settings that `arguments` give as the program's triples (tarvo_fake_portal).
inline PrivateBus::Activatable startable_fake_portal(const std::string& arguments) {
  return {"org.freedesktop.portal.Desktop",
          std::string(TARVO_FAKE_PORTAL_PROGRAM) + " " + arguments};
}

}  // namespace tarvo::test
