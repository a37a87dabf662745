/*
 * Binds the campus endpoints, HTTP clients and account source into the callbacks a check calls.
 * Each callback holds a shared pointer to the same CampusAccess, and the coroutines it starts hold
 * their own copy.
 */
#include "app/reconnect/connection/check_services.h"

#include "app/reconnect/connection/connect_and_login.h"
#include "networking/http_error.h"
#include "networking/unicode_text.h"

namespace tarvo::reconnect {
namespace {

// Takes the pointer by value so that the coroutine frame owns it; connect_and_login keeps only a
// reference, which must stay valid across its waits.
asio::awaitable<Result<CheckOutcome>> attempt(std::shared_ptr<const CampusAccess> campus,
                                              LoginContext context) {
  co_return co_await connect_and_login(std::move(context), *campus);
}

// Owns the pointer for the same reason as attempt().
asio::awaitable<bool> recheck(std::shared_ptr<const CampusAccess> campus) {
  co_return co_await recheck_probe(*campus);
}

}  // namespace

asio::awaitable<bool> recheck_probe(const CampusAccess& campus) {
  auto probe = Url::parse(campus.endpoints.probe_url);
  if (!probe) co_return false;
  auto root = probe->join("/");
  if (!root) co_return false;
  // A new connection is asked for, so the answer does not depend on one opened before the login.
  HttpRequest request{.url = std::move(root).value(), .fresh_connection = true};
  auto response = co_await campus.clients->campus_http_client().send(std::move(request));
  if (!response || response->status() != 200) co_return false;
  auto text = co_await response->text();
  co_return text&& unicode_text::trim_white_space(*text) == "drcomok!";
}

// An error that did not come from the HTTP client, or came before a connection was opened, gives
// false: the request cannot have reached the server.
bool answer_may_be_lost(const AppError& error) {
  const auto failure = http_failure(error);
  if (!failure || !failure->connected) return false;
  return failure->kind == HttpErrorKind::Timeout || failure->kind == HttpErrorKind::Request ||
         failure->kind == HttpErrorKind::Body;
}

CheckServices make_check_services(const std::shared_ptr<const CampusAccess>& campus) {
  CheckServices services;
  // A plain function that starts a coroutine, not a coroutine itself: a coroutine lambda would
  // reach `campus` through the closure, which might be gone when it resumes.
  services.connect_and_login = [campus](LoginContext context) {
    return attempt(campus, std::move(context));
  };
  services.recheck_probe = [campus] { return recheck(campus); };
  services.answer_may_be_lost = answer_may_be_lost;
  return services;
}

CheckServices campus_check_services(Runtime& runtime, const CampusEndpoints& endpoints,
                                    std::shared_ptr<SharedHttpClients> clients) {
  // Only stored here; it runs later as a job on the blocking executor given beside it.
  AccountSource account{runtime.blocking_executor(), [](const platform::PromptNotice& asking) {
                          return storage::read_credentials(storage::system_credential_backend(),
                                                           asking);
                        }};
  return make_check_services(std::make_shared<const CampusAccess>(
      CampusAccess{endpoints, std::move(clients), std::move(account)}));
}

}  // namespace tarvo::reconnect
