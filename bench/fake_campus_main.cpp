// The fake campus of the black-box tests on the loopback build's addresses, for
// bench/measure.sh: scripted for one outcome, every reply sent after a delay, until standard
// input closes.
//   tarvo_bench_campus online|dorm|staff DELAY_MS APP_DIR CHECK_INTERVAL_SECS
// Writes APP_DIR/config.bin (the defaults, checking every CHECK_INTERVAL_SECS), stores the tests'
// account in the session's Secret Service (dorm and staff), prints "ready" once it listens and, at
// the end, every request it got to standard error.

#include "app/storage/credentials.h"
#include "app/storage/settings_file.h"
#include "program_fixture.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace tarvo::blackbox {
namespace {

using fakes::FakeReply;

int serve(const std::string& mode, std::chrono::milliseconds delay,
          const std::filesystem::path& app_dir, std::int32_t check_interval_secs) {
  Settings settings;
  settings.check_interval_secs = check_interval_secs;
  const encoding::Bytes config = storage::encode_config(settings);
  std::ofstream(storage::config_path(app_dir), std::ios::binary)
      .write(reinterpret_cast<const char*>(config.data()),
             static_cast<std::streamsize>(config.size()));

  LoopbackCampus campus;
  std::filesystem::copy_file(campus.ca.ca_file(), TARVO_LOOPBACK_CA_FILE,
                             std::filesystem::copy_options::overwrite_existing);
  auto later = [delay](FakeReply reply) {
    reply.delay = delay;
    return reply;
  };
  if (mode == "online") {
    campus.probe.reply_always(later(FakeReply::response(200, {}, "drcomok!\n")));
  } else if (mode == "dorm" || mode == "staff") {
    auto stored =
        storage::write_credentials(storage::Credentials(kAccount, SecretString(kPassword)));
    if (!stored) {
      std::cerr << "cannot store the account: " << stored.error().text() << "\n";
      return 1;
    }
    if (mode == "dorm") {
      campus.probe.reply_always(later(LoopbackCampus::dorm_redirect()));
      campus.gateway.reply_always(
          later(FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_3.htm-->")));
    } else {
      campus.probe.reply_always(later(LoopbackCampus::staff_redirect()));
      const FakeReply challenge = later(FakeReply::response(200, {}, kStaffChallengeReply));
      const FakeReply login = later(FakeReply::response(200, {}, "callback({\"error\":\"ok\"})"));
      const FakeReply missing = later(FakeReply::response(404, {}, ""));
      campus.portal.set_handler([=](const fakes::RecordedRequest& r) {
        if (r.target.starts_with("/cgi-bin/get_challenge")) return challenge;
        if (r.target.starts_with("/cgi-bin/srun_portal")) return login;
        return missing;
      });
    }
  } else {
    std::cerr << "unknown mode " << mode << "\n";
    return 2;
  }
  std::cout << "ready " << campus.ca.ca_file().string() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
  }
  for (const fakes::FakeHttpServer* server : {&campus.probe, &campus.gateway, &campus.portal}) {
    for (const fakes::RecordedRequest& r : server->requests())
      std::cerr << server->address() << " " << r.head << r.body << "\n\n";
  }
  return 0;
}

}  // namespace
}  // namespace tarvo::blackbox

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: tarvo_bench_campus online|dorm|staff DELAY_MS APP_DIR "
                 "CHECK_INTERVAL_SECS\n";
    return 2;
  }
  return tarvo::blackbox::serve(argv[1], std::chrono::milliseconds(std::stoi(argv[2])), argv[3],
                                std::stoi(argv[4]));
}
