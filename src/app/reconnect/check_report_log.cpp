/*
 * Turns a finished check into at most one log entry, with the trigger text in its detail and the
 * level chosen by the result.
 */
#include "app/reconnect/check_report_log.h"

#include "logging/log.h"

namespace tarvo::reconnect {
namespace {
constexpr const char* kSource = "src\\app\\reconnect\\scheduler\\checks";
}

void log_check_report(const CheckReport& report) {
  const std::string trigger(trigger_text(report.trigger));
  if (!report.result.ok()) {
    const AppError& e = report.result.error();
    // The trigger goes on the last line of the detail, below the diagnostic.
    log_message(LogLevel::Error, e.short_form(), e.diagnostic() + "\n" + trigger, kSource, 116);
    return;
  }
  const CheckOutcome& outcome = report.result.value();
  switch (outcome.kind) {
    case CheckOutcome::Kind::AlreadyOnline:
      // For the other triggers, being online is logged at Info like a fresh login.
      if (report.trigger == CheckTrigger::Timer) return;
      [[fallthrough]];
    case CheckOutcome::Kind::Succeeded:
      log_message(LogLevel::Info, outcome.message(), trigger, kSource, 120);
      return;
    // This outcome is not an error in the Result, yet it is logged as one, for timer checks too.
    case CheckOutcome::Kind::NotOnCampus:
      log_message(LogLevel::Error, outcome.message(), trigger, kSource, 112);
      return;
  }
}

}  // namespace tarvo::reconnect
