/*
 * Sends one probe and lets its answer choose the path: not on campus, already online, dormitory
 * login or staff login. The gateway redirect is tested first, from the headers alone; the page
 * text is read only when that test finds nothing. The account is read after a portal has been
 * recognised, so the first two outcomes never cause an unlock prompt. Problems while recognising
 * are logged and become NotOnCampus, while configuration, account and login problems are returned
 * as errors.
 */
#include "app/reconnect/connection/connect_and_login.h"

#include "app/reconnect/connection/account_read.h"
#include "app/reconnect/connection/dorm_login.h"
#include "app/reconnect/connection/header_text.h"
#include "app/reconnect/connection/staff_login.h"
#include "logging/log.h"
#include "networking/drcom/redirect.h"
#include "networking/http_status.h"
#include "networking/probe/page_recognition.h"

#include <optional>
#include <string>
#include <variant>

namespace tarvo::reconnect {
namespace {

constexpr const char* kProbeSource = "src\\networking\\probe";
constexpr const char* kDormSource = "src\\networking\\drcom\\mod";

struct NotOnCampus {};
struct AlreadyOnline {};
using Recognised = std::variant<NotOnCampus, AlreadyOnline, drcom::DormRedirect, probe::StaffEntry>;

// The line number is passed in so that the log shows the place of the call, not this helper.
void log_redirect(const drcom::RedirectLog& line, std::uint32_t source_line) {
  log_message(LogLevel::Error, line.message, line.detail.value_or(""), kDormSource, source_line);
}

// The gateway's redirect when it is one, with the local-address test of enhanced security.
std::optional<drcom::DormRedirect> dorm_redirect(const HttpResponse& response,
                                                 const CampusEndpoints& endpoints,
                                                 bool enhanced_security) {
  // A missing Server header is passed on as nullopt, which keeps it apart from an empty one.
  const auto server = response.header("Server");
  if (!drcom::is_gateway_redirect(response.status(),
                                  server ? std::optional<std::string>(*server) : std::nullopt))
    return std::nullopt;
  // Gives either the redirect or an optional log line; with neither a redirect nor a line, the
  // response is passed over silently.
  auto reading = drcom::read_gateway_redirect(header_text(response, "Location"),
                                              endpoints.dorm_gateway.to_string());
  if (auto* log = std::get_if<std::optional<drcom::RedirectLog>>(&reading)) {
    if (*log) log_redirect(**log, __LINE__);
    // An empty return does not end the recognition: recognise() goes on to examine the same
    // response as a page.
    return std::nullopt;
  }
  auto& redirect = std::get<drcom::DormRedirect>(reading);
  if (enhanced_security) {
    // Asks the system which local address it would use toward the gateway, to compare with the
    // user address named in the redirect. If the address can't be found, the redirect is refused,
    // just as on a mismatch.
    auto local = local_ipv4_toward_gateway(endpoints.dorm_gateway);
    if (!local) {
      log_message(LogLevel::Error, "无法获取本机 IP 地址", local.error().diagnostic(), kDormSource,
                  __LINE__);
      return std::nullopt;
    }
    // A returned value means the addresses failed the test, and it holds the line to log.
    if (auto mismatch = drcom::check_redirect_user_ip(*local, redirect.wlanuserip)) {
      log_redirect(*mismatch, __LINE__);
      return std::nullopt;
    }
  }
  return std::move(redirect);
}

// Every failure in here ends as NotOnCampus with a log entry, so the caller gets an outcome and
// the check still counts as completed.
asio::awaitable<Recognised> recognise(const CampusAccess& campus, bool enhanced_security) {
  auto probe_url = Url::parse(campus.endpoints.probe_url);
  if (!probe_url) {
    log_message(LogLevel::Error, "无法访问网络探测地址", probe_url.error().diagnostic(),
                kProbeSource, __LINE__);
    co_return NotOnCampus{};
  }
  // Asks for a new connection, so that the probe shows how the network answers now.
  HttpRequest request{.url = std::move(probe_url).value(), .fresh_connection = true};
  auto response = co_await campus.clients->campus_http_client().send(std::move(request));
  if (!response) {
    log_message(LogLevel::Error, "无法访问网络探测地址", response.error().diagnostic(),
                kProbeSource, __LINE__);
    co_return NotOnCampus{};
  }
  // Must come before the page test: a gateway redirect is recognised by status and headers,
  // without waiting for the body.
  if (auto redirect = dorm_redirect(*response, campus.endpoints, enhanced_security))
    co_return std::move(*redirect);

  auto text = co_await response->text();
  if (!text) {
    log_message(LogLevel::Error, "无法读取网络探测响应", text.error().diagnostic(), kProbeSource,
                __LINE__);
    co_return NotOnCampus{};
  }
  const int status = response->status();
  // The remaining cases need status, headers and text together; the staff portal's host is passed
  // in to tell its page from others.
  probe::PageKind page = probe::recognise_page(status, header_text(*response, "Location"),
                                               header_text(*response, "Content-Type"), *text,
                                               campus.endpoints.staff_portal_host);
  if (std::holds_alternative<probe::AlreadyOnline>(page)) co_return AlreadyOnline{};
  if (auto* staff = std::get_if<probe::StaffEntry>(&page)) co_return std::move(*staff);
  // Logs the status code and the length in bytes, not the page itself. A 200 answer with 512 bytes
  // gives the lines "HTTP 状态码：" with the status and "响应长度：512 字节".
  log_message(LogLevel::Warn, "响应未匹配已知的校园网认证门户",
              "HTTP 状态码：" + status_text(status) + "\n响应长度：" +
                  std::to_string(text->size()) + " 字节",
              kProbeSource, __LINE__);
  co_return NotOnCampus{};
}

}  // namespace

asio::awaitable<Result<CheckOutcome>> connect_and_login(LoginContext context,
                                                        const CampusAccess& campus) {
  // Both configuration tests come before any network traffic, and settings() is dereferenced only
  // after they have passed.
  if (context.config.is_not_configured()) co_return AppError::message("请先完成首次设置");
  if (const auto* error = context.config.error())
    co_return AppError::message("无法打开 config.bin：" + error->text());
  // A copy in this coroutine's frame, which DormLogin can refer to through all the waits below.
  const Settings settings = *context.config.settings();

  Recognised recognised = co_await recognise(campus, settings.dorm_enhanced_security);
  if (std::holds_alternative<NotOnCampus>(recognised)) co_return CheckOutcome::not_on_campus();
  if (std::holds_alternative<AlreadyOnline>(recognised)) co_return CheckOutcome::already_online();

  // Both account texts are wiped when `credentials` goes, at the end of the login.
  auto credentials =
      co_await load_account_credentials(context.status, campus.account, context.waiting_for_person);
  // Nothing has been submitted yet, so run_check reports this error as it is, without a re-check.
  if (!credentials) co_return std::move(credentials).error();

  if (auto* redirect = std::get_if<drcom::DormRedirect>(&recognised)) {
    // Holds references only; the redirect, credentials, settings and context all live in this
    // frame until dorm_login has finished.
    const DormLogin login{*redirect, *credentials, settings, context};
    Status done =
        co_await dorm_login(campus.clients->campus_http_client(), campus.endpoints, login);
    if (!done) co_return std::move(done).error();
    co_return CheckOutcome::succeeded("宿舍区认证成功");
  }

  const auto& staff = std::get<probe::StaffEntry>(recognised);
  // The password is a view into `credentials`, so the account must not be used after those are
  // gone.
  const StaffAccount account{credentials->account, credentials->password.view()};
  // Receives the submitted flag itself, since the staff login has no LoginContext to take it from.
  auto already_online =
      co_await srun_login(campus.clients->srun_https_client(), campus.endpoints.staff_portal_host,
                          account, staff, context.login_submitted);
  if (!already_online) co_return std::move(already_online).error();
  // A staff login that succeeds yields a bool: true means the portal already had the session
  // online, and only the wording of the success differs.
  co_return CheckOutcome::succeeded(*already_online ? "教工区已在线" : "教工区认证成功");
}

}  // namespace tarvo::reconnect
