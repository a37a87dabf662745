/*
 * Races one login attempt against a time limit and turns what comes back into a report. A success,
 * or any failure before login_submitted is set, is reported as it stands. Once the flag is set, a
 * time-out or a failure whose answer may be lost leads to one short probe: online becomes a
 * success, anything else keeps the error under AuthUnconfirmed.
 */
#include "app/reconnect/check.h"

#include "core/timers.h"

namespace tarvo::reconnect {
namespace {

constexpr const char* kCheckTimedOut = "网络检查超时";

asio::awaitable<bool> confirmed_online(const CheckInputs& inputs, const CheckServices& services) {
  // A changed network says nothing about the login that went out on the old one.
  if (inputs.recheck_generation.borrow() != inputs.generation) co_return false;
  // The probe is started only after the generation test, so nothing is sent when the network has
  // changed.
  asio::awaitable<bool> probe = services.recheck_probe();
  std::optional<bool> online = co_await with_timeout(std::move(probe), services.recheck_limit);
  // No answer within recheck_limit counts the same as an answer of not online.
  co_return online.value_or(false);
}

}  // namespace

asio::awaitable<CheckReport> run_check(CheckInputs inputs, const CheckServices& services) {
  // The login gets the sending end and with_timeout the receiving end, so the limit can leave out
  // the time spent waiting for the person.
  auto waiting = make_watch(false);
  LoginContext login{inputs.config,           inputs.status,     inputs.login_submitted,
                     inputs.login_generation, inputs.generation, waiting.first};
  asio::awaitable<Result<CheckOutcome>> login_attempt =
      services.connect_and_login(std::move(login));
  std::optional<Result<CheckOutcome>> attempt =
      co_await with_timeout(std::move(login_attempt), services.check_limit, waiting.second);

  if (attempt && attempt->ok()) co_return CheckReport{inputs.trigger, std::move(*attempt)};

  // Read once the attempt has ended or run out of time; the shared pointer keeps the flag alive
  // after the login context was moved away.
  const bool submitted = inputs.login_submitted->load();
  if (!submitted) {
    if (!attempt) co_return CheckReport{inputs.trigger, AppError::message(kCheckTimedOut)};
    co_return CheckReport{inputs.trigger, std::move(*attempt).error()};
  }

  AppError to_confirm = attempt ? std::move(*attempt).error()
                                : AppError::message("deadline has elapsed").context(kCheckTimedOut);
  // A time-out skips this test, because no error exists that could rule out a login that went
  // through.
  if (attempt && !services.answer_may_be_lost(to_confirm))
    co_return CheckReport{inputs.trigger, std::move(to_confirm)};

  const bool online = co_await confirmed_online(inputs, services);
  if (online) co_return CheckReport{inputs.trigger, CheckOutcome::succeeded("复查确认当前在线")};
  co_return CheckReport{
      inputs.trigger,
      std::move(to_confirm).context(ContextKind::AuthUnconfirmed, "无法确认认证结果")};
}

}  // namespace tarvo::reconnect
