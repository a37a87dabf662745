/*
 * Supplies the fixed wording for check triggers and outcomes.
 */
#include "app/reconnect/check_types.h"

namespace tarvo::reconnect {

std::string_view trigger_text(CheckTrigger trigger) {
  switch (trigger) {
    case CheckTrigger::Startup: return "Startup check";
    case CheckTrigger::Manual: return "Manually triggered";
    case CheckTrigger::Network: return "Triggered by Network events";
    case CheckTrigger::Power: return "Triggered by Power events";
    case CheckTrigger::Timer: return "Triggered by Timer";
  }
  // Reached only with a value that is none of the enumerators; the text is then empty.
  return {};
}

std::string CheckOutcome::message() const {
  switch (kind) {
    case Kind::AlreadyOnline: return "当前在线";
    // Succeeded is the one kind whose wording comes from the outcome itself.
    case Kind::Succeeded: return text;
    case Kind::NotOnCampus: return "似乎不在校园网范围内";
  }
  return {};
}

}  // namespace tarvo::reconnect
