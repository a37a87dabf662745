/*
 * Gives each test an installation of the program under a temporary root and a scripted campus on
 * fixed addresses. The constructor prepares the directories, the program's copy, the CA file and
 * the stored account; a test then writes the config, scripts the campus and calls start, or run,
 * which builds on start and waits for the end. Each start takes environment_ as it is at that
 * moment, so changes to it belong before the call. The destructor removes the root again.
 */
#include "program_fixture.h"

#include "app/storage/credentials.h"
#include "app/storage/settings_file.h"
#include "support/wait_until.h"

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace tarvo::blackbox {
namespace {

namespace fs = std::filesystem;

// Turns a failed bind into an error that names the address and port, since the system error alone
// does not tell which of the three servers could not listen.
fakes::FakeHttpServer listen_at(const char* address, std::uint16_t port,
                                std::optional<fakes::TlsIdentity> tls = std::nullopt) {
  fakes::FakeHttpServer::Options options;
  options.address = address;
  options.port = port;
  options.tls = std::move(tls);
  try {
    return fakes::FakeHttpServer(std::move(options));
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("the fake campus cannot listen on ") + address + ":" +
                             std::to_string(port) + " (" + e.what() +
                             "); run it in a private network namespace of its own, through "
                             "tests/support/private_network.sh");
  }
}

// mkdtemp replaces the six X in place, so the pattern has to be a writable string, and it then
// holds the path of the directory just made.
fs::path make_temp_root() {
  std::string pattern = (fs::temp_directory_path() / "tarvo-blackbox-XXXXXX").string();
  if (!::mkdtemp(pattern.data()))
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  return pattern;
}

// What the program sees of the test's environment: the session bus and the keyring's home, no
// proxy settings, no display; in the sanitizer build its options, whose leak suppressions then
// hold for the program's own exit too.
std::vector<std::string> program_environment(const fs::path& runtime_dir) {
  std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime_dir.string(),
                               "QT_QPA_PLATFORM=offscreen"};
  for (const char* name : {"PATH", "HOME", "XDG_DATA_HOME", "DBUS_SESSION_BUS_ADDRESS",
                           "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    // A variable the test itself lacks is left out rather than passed on empty, as the two can
    // mean different things to a program.
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

}  // namespace

DecodedLogFile decode_log_text(const std::string& bytes) {
  return decode_log_file(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Members are built in the order the header declares them: the paths derive from root_,
// environment_ needs runtime_dir_, and campus_, though not listed here, is built before the body,
// which copies its CA file.
ProgramTest::ProgramTest()
    : root_(make_temp_root()),
      app_dir_(root_ / "app"),
      runtime_dir_(root_ / "run"),
      program_(app_dir_ / "tarvo"),
      environment_(program_environment(runtime_dir_)) {
  fs::create_directory(app_dir_);
  fs::create_directory(runtime_dir_);
  // The XDG rules want a runtime directory that its owner alone can access; replace drops whatever
  // the umask left to others.
  fs::permissions(runtime_dir_, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory(root_ / "out");
  fs::copy_file(TARVO_LOOPBACK_PROGRAM, program_);
  fs::permissions(program_, fs::perms::owner_all, fs::perm_options::replace);
  // The path is fixed at build time and each test's campus has its own authority, so the file an
  // earlier test left must be overwritten; without the option the copy would throw.
  fs::copy_file(campus_.ca.ca_file(), TARVO_LOOPBACK_CA_FILE, fs::copy_options::overwrite_existing);

  auto stored = storage::write_credentials(storage::Credentials(kAccount, SecretString(kPassword)));
  if (!stored) throw std::runtime_error("cannot store the account: " + stored.error().text());
}

ProgramTest::~ProgramTest() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor,
  // which would end the whole test run.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

// The stream is flushed and closed on return, so a program started afterwards finds the whole
// file.
void ProgramTest::write_config(const Settings& settings) {
  const encoding::Bytes bytes = storage::encode_config(settings);
  std::ofstream out(storage::config_path(app_dir_), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// The portal's certificate comes from ca, which therefore has to stay declared before the servers.
LoopbackCampus::LoopbackCampus()
    : probe(listen_at(TARVO_LOOPBACK_PROBE_ADDRESS, TARVO_LOOPBACK_PROBE_PORT)),
      gateway(listen_at(TARVO_LOOPBACK_GATEWAY, 801)),
      portal(
          listen_at(TARVO_LOOPBACK_PORTAL_ADDRESS, 443, ca.issue({TARVO_LOOPBACK_PORTAL_HOST}))) {
  // Unscripted, the campus answers in a way no login step accepts.
  probe.reply_always(fakes::FakeReply::response(204, {}, ""));
  gateway.reply_always(fakes::FakeReply::response(404, {}, ""));
  portal.reply_always(fakes::FakeReply::response(404, {}, ""));
}

// The counter gives each process its own output file, out/1.txt for the first, so processes
// running side by side do not overwrite each other's.
ProgramProcess ProgramTest::start(const std::vector<std::string>& args) {
  const fs::path output = root_ / "out" / (std::to_string(++runs_) + ".txt");
  return ProgramProcess(program_, args, environment_, output);
}

Finished ProgramTest::run(const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  ProgramProcess process = start(args);
  const std::optional<int> code = process.wait_for(limit);
  if (!code) {
    // A non-fatal failure, since a fatal one cannot return a value. The kill comes before the
    // final reads so that the output is complete, and -1 cannot be mistaken for an exit code,
    // which lies in 0 to 255.
    ADD_FAILURE() << "the program did not end in time; output so far: " << process.output();
    process.kill_now();
    return {-1, process.output(), process.error_output()};
  }
  return {*code, process.output(), process.error_output()};
}

// Looks at the path's type, not at who listens: a plain file there does not count, but a socket
// bound by another process does.
bool ProgramTest::wait_for_instance_socket(std::chrono::milliseconds limit) const {
  return test_support::wait_until([this] { return fs::is_socket(runtime_dir_ / "io.dessa.tarvo"); },
                                  limit);
}

bool ProgramTest::wait_for_no_instance_socket(std::chrono::milliseconds limit) const {
  return test_support::wait_until([this] { return !fs::exists(runtime_dir_ / "io.dessa.tarvo"); },
                                  limit);
}

std::string ProgramTest::read_log_file() const {
  std::ifstream in(app_dir_ / "log.bin", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fakes::FakeReply LoopbackCampus::dorm_redirect() {
  return fakes::FakeReply::response(
      302,
      {{"Server", "NetEngine Server 1.0"},
       {"Location", std::string("http://") + TARVO_LOOPBACK_GATEWAY +
                        "/a79.htm?wlanuserip=10.1.2.3&wlanacname=ac1&wlanacip=10.0.0.1"}},
      "");
}

// The host is the one the portal's certificate was issued for, and https without a port leads to
// 443, where the portal listens.
fakes::FakeReply LoopbackCampus::staff_redirect() {
  return fakes::FakeReply::response(
      302,
      {{"Location",
        std::string("https://") + TARVO_LOOPBACK_PORTAL_HOST + "/srun_portal_pc?ac_id=1"}},
      "");
}

void LoopbackCampus::dorm_gateway_accepts() {
  probe.reply_always(dorm_redirect());
  gateway.reply_always(fakes::FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_3.htm-->"));
}

void LoopbackCampus::staff_portal_answers(const std::string& login_reply) {
  probe.reply_always(staff_redirect());
  const fakes::FakeReply challenge = fakes::FakeReply::response(200, {}, kStaffChallengeReply);
  const fakes::FakeReply login = fakes::FakeReply::response(200, {}, login_reply);
  // The handler runs after this function has returned, so it holds copies of both replies. Targets
  // are told apart by prefix: /cgi-bin/srun_portal with any query gets the login reply, while the
  // redirect's /srun_portal_pc?ac_id=1 lacks /cgi-bin and gets 404.
  portal.set_handler([challenge, login](const fakes::RecordedRequest& r) {
    if (r.target.starts_with("/cgi-bin/get_challenge")) return challenge;
    if (r.target.starts_with("/cgi-bin/srun_portal")) return login;
    return fakes::FakeReply::response(404, {}, "");
  });
}

}  // namespace tarvo::blackbox
