#include "program_fixture.h"

#include "ipc/ipc_message.h"
#include "support/raw_ipc_client.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace tarvo::blackbox {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using fakes::FakeReply;

// Whether a process holds the instance lock; when none does, it is taken for a moment.
bool instance_lock_is_held(const fs::path& runtime_dir) {
  const int fd = ::open((runtime_dir / "io.dessa.tarvo.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

class SecondInstance : public ProgramTest {
 protected:
  SecondInstance() {
    write_config();
    campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!"));
  }
};

TEST_F(SecondInstance, LaterStartsAreHandedToTheRunningInstance) {
  ProgramProcess primary = start({"hidden"});
  ASSERT_TRUE(wait_for_instance_socket(10s)) << primary.output();

  Finished hidden = run({"hidden"});
  EXPECT_EQ(hidden.output, "Another TARVO instance is already running.\n");
  EXPECT_EQ(hidden.exit_code, 0);

  Finished plain = run({});
  EXPECT_EQ(plain.output, "");
  EXPECT_EQ(plain.exit_code, 0);

  // The running instance checks and answers; its result decides the exit code here.
  Finished online = run({"execute"});
  EXPECT_EQ(online.output, "当前在线\n");
  EXPECT_EQ(online.exit_code, 0);

  // A new check, not the start-up one's result: the campus has changed since.
  campus_.probe.reply_always(FakeReply::response(204, {}, ""));
  Finished offline = run({"execute"});
  EXPECT_EQ(offline.output, "似乎不在校园网范围内\n");
  EXPECT_EQ(offline.exit_code, 1);

  EXPECT_TRUE(primary.running()) << primary.output();
}

TEST_F(SecondInstance, AStartMeetingAnExitingInstanceTakesOver) {
  // When the instance stops listening it waits a while for its open connections, and only then
  // goes on to let go of the lock. So one client stays connected, one the instance has surely
  // taken in since it answered it (turning the request down); the check waits for it.
  std::promise<void> client_in;
  campus_.probe.set_handler(
      [gate = client_in.get_future().share(),
       online = FakeReply::response(200, {}, "drcomok!")](const fakes::RecordedRequest&) {
        gate.wait();
        return online;
      });
  ProgramProcess first = start({"execute"});
  ASSERT_TRUE(wait_for_instance_socket(10s)) << first.output();
  test_support::RawIpcClient staying(runtime_dir_ / "io.dessa.tarvo");
  ASSERT_TRUE(staying.connected());
  auto request = ipc::encode_ipc_request({ipc::IpcCommand::Execute, {'x'}});
  ASSERT_TRUE(request && staying.send_frame(*request));
  const auto turned_down = staying.read_frame(10s);
  ASSERT_TRUE(turned_down) << first.output();
  auto reply = ipc::decode_ipc_response(*turned_down);
  ASSERT_TRUE(reply && !reply->is_ok());
  client_in.set_value();

  ASSERT_TRUE(first.wait_for_output("当前在线\n", 20s)) << first.output();
  // Its check is over and it no longer listens: it is on its way out. Frozen there, it still
  // holds the instance lock for as long as the later start needs to meet it.
  ASSERT_TRUE(wait_for_no_instance_socket(10s)) << first.output();
  first.pause();
  ASSERT_TRUE(first.running()) << "the first process ended before it could be held";
  ASSERT_TRUE(instance_lock_is_held(runtime_dir_)) << "the first process let go before it was held";
  ProgramProcess second = start({});
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(second.running()) << "the later start gave up: " << second.output();
  Finished hidden = run({"hidden"});
  EXPECT_EQ(hidden.output, "Another TARVO instance is already running.\n");
  first.resume();

  // The first one never showed a window: it ends with its check's code.
  EXPECT_EQ(first.wait_for(10s), 0) << first.output();
  EXPECT_EQ(first.output(), "当前在线\n");

  // Only the later start can be serving now.
  ASSERT_TRUE(wait_for_instance_socket(10s)) << second.output();
  Finished forwarded = run({"execute"});
  EXPECT_EQ(forwarded.output, "当前在线\n");
  EXPECT_EQ(forwarded.exit_code, 0);
  EXPECT_TRUE(second.running()) << second.output();
  EXPECT_EQ(second.output(), "");
}

// What a squatter leaves at the socket's path does not stop the instance that takes the lock.
TEST_F(SecondInstance, TheLockHolderTakesTheSocketPath) {
  const fs::path path = runtime_dir_ / "io.dessa.tarvo";
  std::ofstream(path) << "squatter";
  Finished over_a_file = run({"execute"});
  EXPECT_EQ(over_a_file.output, "当前在线\n");
  EXPECT_EQ(over_a_file.exit_code, 0);

  const int squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(squatter, 4), 0);
  ProgramProcess primary = start({"hidden"});
  // The squatter's socket is already there; the primary's replaces it.
  struct stat squatted {};
  ASSERT_EQ(::stat(path.c_str(), &squatted), 0);
  bool replaced = false;
  for (int i = 0; i < 1000 && !replaced; ++i) {
    std::this_thread::sleep_for(10ms);
    struct stat now {};
    replaced = ::stat(path.c_str(), &now) == 0 && now.st_ino != squatted.st_ino;
  }
  ASSERT_TRUE(replaced) << primary.output();
  Finished forwarded = run({"execute"});
  EXPECT_EQ(forwarded.output, "当前在线\n");
  EXPECT_EQ(forwarded.exit_code, 0);
  EXPECT_TRUE(primary.running()) << primary.output();
  ::close(squatter);
}

}  // namespace
}  // namespace tarvo::blackbox
