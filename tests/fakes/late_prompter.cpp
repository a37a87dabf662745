/*
 * Forwards to gcr's mock prompter, which is driven through free functions without a handle: the
 * constructor starts it and keeps the bus name it returns, the destructor stops it. The delay is
 * set before the answer is queued, in whole milliseconds.
 */
#include "late_prompter.h"

#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>

namespace tarvo::test {

LatePrompter::LatePrompter() : bus_name_(gcr_mock_prompter_start()) {}

LatePrompter::~LatePrompter() { gcr_mock_prompter_stop(); }

void LatePrompter::type_password(const std::string& password, std::chrono::milliseconds delay) {
  gcr_mock_prompter_set_delay_msec(static_cast<guint>(delay.count()));
  gcr_mock_prompter_expect_password_ok(password.c_str(), nullptr);
}

void LatePrompter::dismiss(std::chrono::milliseconds delay) {
  gcr_mock_prompter_set_delay_msec(static_cast<guint>(delay.count()));
  gcr_mock_prompter_expect_password_cancel();
}

bool LatePrompter::expecting() const { return gcr_mock_prompter_is_expecting(); }

bool LatePrompter::prompting() const { return gcr_mock_prompter_is_prompting(); }

}  // namespace tarvo::test
