/*
 * Wires three loopback servers, an in-memory account store and a runtime into the inputs of
 * connect_and_login. The constructor starts from a known state: no proxies, a stored account,
 * status Offline and servers that refuse. A test then scripts the servers and calls login(), which
 * combines context(), the per-login state, with access(), the endpoints, clients and account
 * source.
 */
#include "campus_fixture.h"

#include "app/reconnect/connection/connect_and_login.h"
#include "logging/log.h"

#include <cstdlib>

namespace tarvo::reconnect::testing {
namespace {

// HTTP clients commonly read these in either case. A value left from the machine's environment
// could send the tests' requests to a proxy instead of the fakes.
const char* const kProxyVariables[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                       "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};

}  // namespace

// The account is kept in its encoded form, so that reading it back goes through the storage
// layer's real decoding.
void MemoryCredentialBackend::store(const std::string& account, const std::string& password) {
  const SecretString blob =
      storage::encode_credential_blob(storage::Credentials(account, SecretString(password)));
  std::lock_guard lock(mutex_);
  blob_.assign(blob.data(), blob.data() + blob.size());
}

// An empty blob means that nothing is stored, which is false and not an error. The sink runs with
// the mutex held, so it must not call back into this object.
Result<bool, platform::CredentialStoreError> MemoryCredentialBackend::read_blob(
    const platform::CredentialBlobSink& sink, const platform::PromptNotice& /*asking*/) {
  std::lock_guard lock(mutex_);
  if (blob_.empty()) return false;
  sink(blob_);
  return true;
}

Result<void, platform::CredentialStoreError> MemoryCredentialBackend::write_blob(
    std::span<const std::uint8_t> blob) {
  std::lock_guard lock(mutex_);
  blob_.assign(blob.begin(), blob.end());
  return {};
}

fakes::FakeHttpServer::Options CampusTest::tls_options(const fakes::TlsIdentity& identity) {
  fakes::FakeHttpServer::Options options;
  options.tls = identity;
  return options;
}

// The portal's certificate is issued by ca_ for kPortalHost, so ca_ has to be declared before
// portal_.
CampusTest::CampusTest()
    : runtime_(std::move(Runtime::build()).value()),
      portal_(tls_options(ca_.issue({kPortalHost}))) {
  for (const char* name : kProxyVariables) ::unsetenv(name);
  take_log_records();
  backend_.store(account_, password_);
  auto [stx, srx] = make_watch(ConnectionStatus{true, ConnectionState::Offline});
  status_tx_.emplace(std::move(stx));
  status_rx_.emplace(std::move(srx));
  auto [ntx, nrx] = make_watch<std::uint64_t>(0);
  network_tx_.emplace(std::move(ntx));
  network_rx_.emplace(std::move(nrx));
  // Unscripted fakes answer in a way no login step accepts.
  probe_.reply_always(fakes::FakeReply::response(204, {}, ""));
  gateway_.reply_always(fakes::FakeReply::response(404, {}, ""));
  portal_.reply_always(fakes::FakeReply::response(404, {}, ""));
}

CampusTest::~CampusTest() {
  // The access object holds clients built on the runtime's executor, so the fixture lets go of it
  // before the shutdown.
  access_.reset();
  runtime_->shutdown();
}

CampusEndpoints CampusTest::endpoints() const {
  return CampusEndpoints{
      .probe_url = "http://127.0.0.1:" + std::to_string(probe_.port()) + "/",
      .dorm_gateway = asio::ip::make_address_v4("127.0.0.1"),
      .staff_portal_host = kPortalHost,
      .staff_portal_address = asio::ip::make_address_v4("127.0.0.1"),
      .release_origin = {},
      .update_public_key = {},
      .connect_to = {"127.0.0.1:801:127.0.0.1:" + std::to_string(gateway_.port()),
                     std::string(kPortalHost) + ":443:127.0.0.1:" + std::to_string(portal_.port())},
      .ca_file = ca_.ca_file().string(),
  };
}

std::shared_ptr<CampusAccess> CampusTest::access(CredentialRead read) {
  // An empty read stands for the fixture's own store. That lambda captures `this`, so the returned
  // object must not be used after the fixture is gone.
  if (!read)
    read = [this](const platform::PromptNotice&) { return storage::read_credentials(backend_); };
  auto clients = std::make_shared<SharedHttpClients>(runtime_->executor(), endpoints());
  return std::make_shared<CampusAccess>(
      CampusAccess{endpoints(), std::move(clients),
                   AccountSource{runtime_->blocking_executor(), std::move(read)}});
}

// submitted_ is a shared pointer, so the test can see the flag that the login sets. The last
// sender has no receiver left, as no test here watches it.
LoginContext CampusTest::context(Settings settings) {
  return LoginContext{storage::ConfigState::loaded(settings),
                      *status_tx_,
                      submitted_,
                      *network_rx_,
                      0,
                      make_watch(false).first};
}

Settings CampusTest::enhanced() {
  Settings settings;
  settings.dorm_enhanced_security = true;
  return settings;
}

Result<CheckOutcome> CampusTest::login(LoginContext context) {
  // An access object that a test has set beforehand is kept; otherwise the first login creates one
  // and later logins reuse it.
  if (!access_) access_ = access();
  return block_on(connect_and_login(std::move(context), *access_));
}

// The query is appended as it is, so the caller passes it already encoded.
fakes::FakeReply dorm_redirect(const std::string& query) {
  return fakes::FakeReply::response(
      302, {{"Server", "NetEngine Server 1.0"}, {"Location", "http://127.0.0.1/a79.htm?" + query}},
      "<html>redirect</html>");
}

}  // namespace tarvo::reconnect::testing
