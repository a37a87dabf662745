// A soak of a hidden primary: for a bounded time, clients forward `execute` requests and send
// frames the primary must reject, while its memory, descriptors and threads are sampled once a
// second; then it rests and is sampled again. Run: tarvo_soak [SECONDS [CLIENTS]].

#include "fake_http_server.h"
#include "ipc/ipc_message.h"
#include "program_process.h"
#include "app/storage/settings_file.h"
#include "support/raw_ipc_client.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace tarvo;

namespace {

// A figure that cannot be read stays 0, so a line of zeros points to a process that is gone.
struct Sample {
  long rss_kib = 0;
  long threads = 0;
  long descriptors = 0;
};

Sample sample(pid_t pid) {
  Sample s;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // stol skips the blanks after the colon and stops at the unit, so "VmRSS:   1234 kB" gives
    // 1234.
    if (line.starts_with("VmRSS:")) s.rss_kib = std::stol(line.substr(6));
    if (line.starts_with("Threads:")) s.threads = std::stol(line.substr(8));
  }
  std::error_code ec;
  // The process may end during the walk, so errors go to ec and finish the loop instead of
  // throwing.
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    ++s.descriptors;
  }
  return s;
}

// Clients look at the clock only between connections, so one waiting for a reply can outlast the
// end of the soak by up to this long.
constexpr auto kReplyLimit = 30s;

// Shared by all client threads and read by main while they run. Each counter is loaded separately,
// so a printed line is not one exact moment.
struct Counts {
  std::atomic<long> answered{0};
  std::atomic<long> rejected{0};
  std::atomic<long> failed{0};
};

// Every fourth connection sends a frame the primary must turn away: too long, or a payload
// that is no request.
void client(const fs::path& socket_path, std::chrono::steady_clock::time_point until, unsigned seed,
            Counts& counts) {
  const auto execute = ipc::encode_ipc_request({ipc::IpcCommand::Execute, {}}).value();
  // Seeded with the client's index, so each client draws the same sequence in every run.
  std::mt19937 random(seed);
  for (long i = 0; std::chrono::steady_clock::now() < until; ++i) {
    test_support::RawIpcClient connection(socket_path);
    if (!connection.connected()) {
      ++counts.failed;
      // Keeps a client from spinning when the primary no longer accepts connections.
      std::this_thread::sleep_for(10ms);
      continue;
    }
    if (i % 4 == 3) {
      // A command byte no request has, then 1 to 64 random bytes.
      std::vector<std::uint8_t> junk(2 + random() % 64);
      junk[0] = 0x07;
      for (std::size_t k = 1; k < junk.size(); ++k) junk[k] = static_cast<std::uint8_t>(random());
      // About half of these send a bare length of 4,294,967,295 with no payload; the others send
      // the junk in a well-formed frame.
      if (random() % 2)
        connection.send({0xff, 0xff, 0xff, 0xff});
      else
        connection.send_frame(junk);
      // Waits for the primary to answer or close before this end goes away. The result is not
      // looked at, so the counter tells how many bad frames were tried.
      connection.read_frame(kReplyLimit);
      ++counts.rejected;
    } else if (connection.send_frame(execute) && connection.read_frame(kReplyLimit)) {
      // Any complete reply frame counts, whatever it says.
      ++counts.answered;
    } else {
      ++counts.failed;
    }
  }
}

void print(const char* phase, double seconds, const Sample& s, const Counts& counts) {
  std::printf(
      "%-7s %6.0f s  rss %7ld KiB  fds %4ld  threads %3ld  answered %7ld  rejected %7ld"
      "  failed %5ld\n",
      phase, seconds, s.rss_kib, s.descriptors, s.threads, counts.answered.load(),
      counts.rejected.load(), counts.failed.load());
  // Shows each sample at once even when the output goes to a pipe or a file.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int clients = argc > 2 ? std::atoi(argv[2]) : 16;
  const int rest = 15;

  std::string pattern = (fs::temp_directory_path() / "tarvo-soak-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so root can be taken from pattern only afterwards.
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  fs::create_directories(root / "app");
  fs::create_directory(root / "run");
  // A runtime directory must belong to its owner alone; replace sets exactly 0700 whatever the
  // umask left.
  fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
  fs::copy_file(TARVO_SOAK_PROGRAM, root / "app" / "tarvo");
  const auto config = storage::encode_config(Settings{});
  std::ofstream(storage::config_path(root / "app"), std::ios::binary)
      .write(reinterpret_cast<const char*>(config.data()),
             static_cast<std::streamsize>(config.size()));

  // Each check finds the computer online at once: the soak measures the primary, not a login.
  fakes::FakeHttpServer::Options options;
  options.address = TARVO_SOAK_PROBE_ADDRESS;
  options.port = TARVO_SOAK_PROBE_PORT;
  // Listens before the primary starts, so that its first check already finds an answer.
  fakes::FakeHttpServer probe(options);
  probe.reply_always(fakes::FakeReply::response(200, {}, "drcomok!"));

  // With its own runtime directory and home, the primary does not meet an instance of the user's
  // session, and offscreen spares it a display.
  std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + (root / "run").string(),
                                       "QT_QPA_PLATFORM=offscreen", "HOME=" + root.string()};
  blackbox::ProgramProcess primary(root / "app" / "tarvo", {"hidden"}, environment,
                                   root / "primary.txt");
  const fs::path socket_path = root / "run" / "io.dessa.tarvo";
  // Waits at most 1000 x 10 ms, about 10 seconds, for the socket.
  for (int i = 0; i < 1000 && !fs::is_socket(socket_path); ++i) std::this_thread::sleep_for(10ms);
  if (!fs::is_socket(socket_path)) {
    std::fprintf(stderr, "the primary did not open its socket\n");
    return 1;
  }
  // Lets start-up settle, so that the "before" sample is a fair baseline.
  std::this_thread::sleep_for(2s);

  Counts counts;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  print("before", 0, sample(primary.pid()), counts);
  const auto until = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  // std::thread copies its arguments, hence std::ref; counts must outlive the threads, which are
  // joined below.
  for (int i = 0; i < clients; ++i)
    threads.emplace_back(client, socket_path, until, static_cast<unsigned>(i), std::ref(counts));
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1s);
    print("during", elapsed(), sample(primary.pid()), counts);
  }
  // Once all clients are done, the "after" samples show whether memory and descriptors fall back
  // at rest.
  for (auto& t : threads) t.join();
  for (int i = 0; i < rest; ++i) {
    std::this_thread::sleep_for(1s);
    print("after", elapsed(), sample(primary.pid()), counts);
  }
  // Asked before kill_now(), which would make the answer meaningless; it also decides the exit
  // code.
  const bool alive = primary.running();
  std::printf("primary %s\n", alive ? "still running" : "ended during the soak");
  primary.kill_now();
  primary.wait_for(5s);
  fs::remove_all(root);
  return alive ? 0 : 1;
}
