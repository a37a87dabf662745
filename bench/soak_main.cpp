// A soak of a hidden primary: for a bounded time, clients forward `execute` requests and send
// frames the primary must reject, while its memory, descriptors and threads are sampled once a
// second; then it rests and is sampled again. Run: tarvo_soak [SECONDS [CLIENTS]].

#include "fake_http_server.h"
#include "ipc/ipc_message.h"
#include "program_process.h"
#include "app/storage/settings_file.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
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

struct Sample {
  long rss_kib = 0;
  long threads = 0;
  long descriptors = 0;
};

Sample sample(pid_t pid) {
  Sample s;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) s.rss_kib = std::stol(line.substr(6));
    if (line.starts_with("Threads:")) s.threads = std::stol(line.substr(8));
  }
  std::error_code ec;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != fs::directory_iterator(); it.increment(ec)) {
    ++s.descriptors;
  }
  return s;
}

struct Counts {
  std::atomic<long> answered{0};
  std::atomic<long> rejected{0};
  std::atomic<long> failed{0};
};

int connect_to(const fs::path& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  std::copy(path.begin(), path.end(), address.sun_path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

bool send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string frame(const std::string& payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string out{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                  static_cast<char>(n)};
  return out + payload;
}

// Reads until the primary answers with a whole frame (true) or closes the connection.
bool read_reply(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
    if (got.size() < 4) continue;
    const std::uint32_t length = (std::uint32_t{static_cast<unsigned char>(got[0])} << 24) |
                                 (std::uint32_t{static_cast<unsigned char>(got[1])} << 16) |
                                 (std::uint32_t{static_cast<unsigned char>(got[2])} << 8) |
                                 std::uint32_t{static_cast<unsigned char>(got[3])};
    if (got.size() >= 4 + std::size_t{length}) return true;
  }
}

// Every fourth connection sends a frame the primary must turn away: too long, or a payload
// that is no request.
void client(const fs::path& socket_path, std::chrono::steady_clock::time_point until, unsigned seed,
            Counts& counts) {
  const auto request = ipc::encode_ipc_request({ipc::IpcCommand::Execute, {}}).value();
  const std::string execute = frame(std::string(request.begin(), request.end()));
  std::mt19937 random(seed);
  for (long i = 0; std::chrono::steady_clock::now() < until; ++i) {
    const int fd = connect_to(socket_path);
    if (fd < 0) {
      ++counts.failed;
      std::this_thread::sleep_for(10ms);
      continue;
    }
    if (i % 4 == 3) {
      std::string junk(1 + random() % 64, '\0');
      for (char& c : junk) c = static_cast<char>(random());
      const std::string rejected =
          random() % 2 ? std::string("\xff\xff\xff\xff", 4) : frame("\x07" + junk);
      send_all(fd, rejected);
      read_reply(fd);
      ++counts.rejected;
    } else if (send_all(fd, execute) && read_reply(fd)) {
      ++counts.answered;
    } else {
      ++counts.failed;
    }
    ::close(fd);
  }
}

void print(const char* phase, double seconds, const Sample& s, const Counts& counts) {
  std::printf(
      "%-7s %6.0f s  rss %7ld KiB  fds %4ld  threads %3ld  answered %7ld  rejected %7ld"
      "  failed %5ld\n",
      phase, seconds, s.rss_kib, s.descriptors, s.threads, counts.answered.load(),
      counts.rejected.load(), counts.failed.load());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const int clients = argc > 2 ? std::atoi(argv[2]) : 16;
  const int rest = 15;

  std::string pattern = (fs::temp_directory_path() / "tarvo-soak-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  fs::create_directories(root / "app");
  fs::create_directory(root / "run");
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
  fakes::FakeHttpServer probe(options);
  probe.reply_always(fakes::FakeReply::response(200, {}, "drcomok!"));

  std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + (root / "run").string(),
                                       "QT_QPA_PLATFORM=offscreen", "HOME=" + root.string()};
  blackbox::ProgramProcess primary(root / "app" / "tarvo", {"hidden"}, environment,
                                   root / "primary.txt");
  const fs::path socket_path = root / "run" / "io.dessa.tarvo";
  for (int i = 0; i < 1000 && !fs::is_socket(socket_path); ++i) std::this_thread::sleep_for(10ms);
  if (!fs::is_socket(socket_path)) {
    std::fprintf(stderr, "the primary did not open its socket\n");
    return 1;
  }
  std::this_thread::sleep_for(2s);

  Counts counts;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  print("before", 0, sample(primary.pid()), counts);
  const auto until = start + std::chrono::seconds(seconds);
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back(client, socket_path, until, static_cast<unsigned>(i), std::ref(counts));
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1s);
    print("during", elapsed(), sample(primary.pid()), counts);
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < rest; ++i) {
    std::this_thread::sleep_for(1s);
    print("after", elapsed(), sample(primary.pid()), counts);
  }
  const bool alive = primary.running();
  std::printf("primary %s\n", alive ? "still running" : "ended during the soak");
  primary.kill_now();
  primary.wait_for(5s);
  fs::remove_all(root);
  return alive ? 0 : 1;
}
