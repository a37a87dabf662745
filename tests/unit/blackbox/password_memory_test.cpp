// A hidden primary logs in to the dormitory gateway and to the staff portal; another process
// then reads all of its memory, as a core dump would hold it, and finds no copy of the
// password in any spelling a request could have carried it in.

#include "program_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace tarvo::blackbox {
namespace {

using namespace std::chrono_literals;

struct Region {
  std::uintptr_t start;
  std::uintptr_t end;
  std::string name;
};

std::vector<Region> readable_regions(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::vector<Region> regions;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms, offset, device, inode, name;
    fields >> range >> perms >> offset >> device >> inode;
    std::getline(fields >> std::ws, name);
    // The kernel's own pages cannot be read through mem.
    if (perms[0] != 'r' || name == "[vvar]" || name == "[vsyscall]") continue;
    const auto dash = range.find('-');
    regions.push_back({std::stoull(range.substr(0, dash), nullptr, 16),
                       std::stoull(range.substr(dash + 1), nullptr, 16), name});
  }
  return regions;
}

// Each place a needle was found: the needle, its address and the region's name.
std::vector<std::string> find_in_memory(pid_t pid, const std::vector<std::string>& needles) {
  // AddressSanitizer's shadow reserves terabytes that hold only its own bookkeeping.
  constexpr std::uintptr_t kLargestRegion = std::uintptr_t{16} << 30;
  constexpr std::size_t kChunk = 16 << 20;
  constexpr std::size_t kOverlap = 64;
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return {"cannot open the process's memory"};
  std::vector<std::string> found;
  std::string buffer(kChunk + kOverlap, '\0');
  for (const Region& region : readable_regions(pid)) {
    if (region.end - region.start > kLargestRegion) continue;
    for (std::uintptr_t at = region.start; at < region.end; at += kChunk) {
      const std::size_t want = std::min<std::uintptr_t>(kChunk + kOverlap, region.end - at);
      const ssize_t got = ::pread(mem, buffer.data(), want, static_cast<off_t>(at));
      if (got <= 0) break;
      const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
      for (const std::string& needle : needles) {
        for (auto hit = bytes.find(needle); hit != std::string_view::npos;
             hit = bytes.find(needle, hit + 1)) {
          // A hit inside the overlap is found again by the next chunk.
          if (hit >= kChunk) break;
          std::ostringstream place;
          place << needle << " at 0x" << std::hex << at + hit << " in "
                << (region.name.empty() ? "anonymous memory" : region.name) << " of " << std::dec
                << (region.end - region.start) / 1024 << " KiB, after \"";
          // What precedes it tells whose buffer it is.
          for (char c : bytes.substr(hit < 48 ? 0 : hit - 48, std::min<std::size_t>(hit, 48))) {
            if (c >= 0x20 && c < 0x7f)
              place << c;
            else
              place << "\\x" << std::hex << std::setw(2) << std::setfill('0')
                    << static_cast<int>(static_cast<unsigned char>(c));
          }
          place << "\"";
          found.push_back(place.str());
        }
      }
    }
  }
  ::close(mem);
  return found;
}

class PasswordInMemory : public ProgramTest {
 protected:
  // Frozen while it is read, so that the picture is one moment's.
  std::vector<std::string> scan(ProgramProcess& program) {
    program.pause();
    auto found = find_in_memory(
        program.pid(), {kPassword, kPasswordFormEncoded, "Sec%26ret%20pw9", "Sec\\u0026ret pw9"});
    program.resume();
    return found;
  }
};

TEST_F(PasswordInMemory, NoCopyStaysAfterADormitoryAndAStaffLogin) {
  write_config();
  campus_.dorm_gateway_accepts();
  ProgramProcess primary = start({"hidden"});
  ASSERT_TRUE(wait_for_instance_socket(20s)) << primary.output();

  // A forwarded check answers once its login is over.
  Finished dorm = run({"execute"});
  ASSERT_EQ(dorm.output, "宿舍区认证成功\n");
  ASSERT_FALSE(campus_.gateway.requests().empty());
  EXPECT_NE(campus_.gateway.requests().back().body.find(kPasswordFormEncoded), std::string::npos)
      << "the login did not send the password this test looks for";
  EXPECT_EQ(scan(primary), std::vector<std::string>()) << "after the dormitory login";

  campus_.staff_portal_answers("callback({\"error\":\"ok\"})");
  Finished staff = run({"execute"});
  ASSERT_EQ(staff.output, "教工区认证成功\n");
  EXPECT_EQ(scan(primary), std::vector<std::string>()) << "after the staff login";
  EXPECT_TRUE(primary.running()) << primary.output();
}

}  // namespace
}  // namespace tarvo::blackbox
