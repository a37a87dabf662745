#pragma once

// The loopback build of the program in a directory of its own, with its config.bin, the account
// in the session's keyring, a runtime directory of its own and the fake campus it talks to.

#include "fake_http_server.h"
#include "logging/log_codec.h"
#include "program_process.h"
#include "settings/settings.h"
#include "test_certificates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::blackbox {

struct Finished {
  int exit_code;
  std::string output;
  std::string error_output;
};

inline constexpr const char* kAccount = "20230001";
// Printable on purpose: the log must hold neither this nor its form-encoded spelling.
inline constexpr const char* kPassword = "Sec&ret pw9";
inline constexpr const char* kPasswordFormEncoded = "Sec%26ret+pw9";
// What the tests' command line unlocks the session's keyring with (CMakeLists.txt).
inline constexpr const char* kKeyringPassword = "test";
// Where the checks' records say they come from.
inline constexpr const char* kChecksSource = "src\\app\\reconnect\\scheduler\\checks";

// log.bin's bytes, as read_log_file gives them, as the log reads them.
DecodedLogFile decode_log_text(const std::string& bytes);

// The staff portal's answer to a challenge request.
inline constexpr const char* kStaffChallengeReply =
    "callback({\"challenge\":"
    "\"8f2d0b6e1c3a5f7d9e4b2a1c0d3e5f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e\","
    "\"client_ip\":\"10.20.30.40\",\"error\":\"ok\",\"res\":\"ok\"})";

// The campus at the addresses the loopback build has built in: the probe, the gateway (port 801)
// and the staff portal (port 443). Throws when they cannot be bound, as outside the private
// network namespace the tests run in (tests/support/private_network.sh).
struct LoopbackCampus {
  LoopbackCampus();

  // The probe's redirect to the gateway and to the staff portal.
  static fakes::FakeReply dorm_redirect();
  static fakes::FakeReply staff_redirect();

  // The probe redirects to the gateway, which accepts the login.
  void dorm_gateway_accepts();
  // The probe redirects to the staff portal, which gives a challenge and then `login_reply`.
  void staff_portal_answers(const std::string& login_reply);

  fakes::TestCertificateAuthority ca;
  fakes::FakeHttpServer probe;
  fakes::FakeHttpServer gateway;
  fakes::FakeHttpServer portal;
};

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  void write_config(const Settings& settings = {});

  ProgramProcess start(const std::vector<std::string>& args);
  // Starts the program and waits for it to end; a run that outlasts `limit` fails the test.
  Finished run(const std::vector<std::string>& args,
               std::chrono::milliseconds limit = std::chrono::seconds(40));
  // Waits until a running instance has opened its socket.
  bool wait_for_instance_socket(std::chrono::milliseconds limit) const;
  // Waits until the socket's path is gone: the running instance no longer listens.
  bool wait_for_no_instance_socket(std::chrono::milliseconds limit) const;

  std::string read_log_file() const;

  std::filesystem::path root_;
  std::filesystem::path app_dir_;
  std::filesystem::path runtime_dir_;
  std::filesystem::path program_;
  // What the program sees of the test's environment; a test may change it before a start.
  std::vector<std::string> environment_;
  LoopbackCampus campus_;
  int runs_ = 0;
};

}  // namespace tarvo::blackbox
