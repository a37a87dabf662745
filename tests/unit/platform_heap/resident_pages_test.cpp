#include "platform/linux/resident_pages.h"
#include "platform/program_pages.h"
#include "support/mapped_pages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarvo::platform {
namespace {

using linux_detail::release_resident_pages;

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// The resident size in bytes of the mapping that starts at `start`, from the kernel's own
// accounting.
std::size_t resident_bytes(const void* start) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "%lx-", reinterpret_cast<unsigned long>(start));
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    if (line.rfind(prefix, 0) == 0) inside = true;
    if (inside && line.rfind("Rss:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      std::size_t kib = 0;
      fields >> kib;
      return kib * 1024;
    }
  }
  return SIZE_MAX;
}

// A read-only private mapping of a file of `pages` pages, each filled with its own number.
struct MappedFile {
  explicit MappedFile(std::size_t pages) : size(pages * kPage) {
    const auto path = dir / "data.bin";
    {
      std::ofstream out(path, std::ios::binary);
      for (std::size_t p = 0; p < pages; ++p) out << std::string(kPage, static_cast<char>(p + 1));
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    data = static_cast<const unsigned char*>(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
    ::close(fd);
  }
  ~MappedFile() { ::munmap(const_cast<unsigned char*>(data), size); }
  // Reads every page, which also makes each resident; false when one holds the wrong bytes.
  bool intact() const {
    for (std::size_t i = 0; i < size; i += 512) {
      if (data[i] != static_cast<unsigned char>(i / kPage + 1)) return false;
    }
    return true;
  }

  test_support::TempDir dir;
  std::size_t size;
  const unsigned char* data;
};

TEST(ReleaseResidentPages, DropsOnlyTheWholePagesInsideTheRangeAndKeepsTheData) {
  struct Case {
    const char* name;
    std::size_t offset;
    std::size_t length;
    std::size_t resident_after;
  };
  constexpr std::size_t kPages = 64;
  const std::vector<Case> cases = {
      {"the whole mapping", 0, kPages * kPage, 0},
      {"cut inside the first and the last page", 100, kPages * kPage - 200, 2 * kPage},
      {"less than one whole page", 100, kPage, kPages * kPage},
      {"nothing", 0, 0, kPages * kPage},
  };
  MappedFile file(kPages);
  ASSERT_NE(file.data, MAP_FAILED);
  for (const auto& c : cases) {
    ASSERT_TRUE(file.intact()) << c.name;
    ASSERT_EQ(resident_bytes(file.data), kPages * kPage) << c.name;
    const Status released = release_resident_pages(file.data + c.offset, c.length);
    ASSERT_TRUE(released.ok()) << c.name << ": " << released.error().full_form();
    EXPECT_EQ(resident_bytes(file.data), c.resident_after) << c.name;
    EXPECT_TRUE(file.intact()) << c.name << ": read back from the file";
  }
}

constexpr std::size_t kTableWords = 256 * 1024;
constexpr std::uint64_t word(std::size_t i) { return i * 0x9E3779B97F4A7C15u; }

// A constant table in the program's read-only data, as the embedded fonts are.
constexpr std::array<std::uint64_t, kTableWords> kTable = [] {
  std::array<std::uint64_t, kTableWords> a{};
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = word(i);
  return a;
}();

// Reads through a volatile pointer, so the check reads the table and is not folded away.
bool table_intact() {
  const volatile std::uint64_t* words = kTable.data();
  for (std::size_t i = 0; i < kTableWords; ++i) {
    if (words[i] != word(i)) return false;
  }
  return true;
}

// Written at run time: in the writable segment, which must keep what was written.
volatile std::uint64_t written_word = 0;
// A pointer the loader relocates, in the segment made read-only after relocation.
const std::uint64_t* const volatile relocated_pointer = &kTable[12345];

TEST(ReleaseProgramDataPages, DropsTheConstantDataAndKeepsWhatWasWrittenOrRelocated) {
  written_word = 0xC0FFEE;
  ASSERT_TRUE(table_intact());
  const std::uint64_t* table = kTable.data();
  ASSERT_EQ(test_support::mapped_pages(table + kTableWords / 2, 1), 1u);

  const Status released = release_program_data_pages();
  ASSERT_TRUE(released.ok()) << released.error().full_form();
  // The kernel maps more than the page touched (64 KiB around it, or a whole large folio), so
  // the table's ends may come back with the data beside them.
  constexpr std::size_t kMargin = kTableWords / 4;
  EXPECT_EQ(
      test_support::mapped_pages(table + kMargin, (kTableWords - 2 * kMargin) * sizeof(*table)), 0u)
      << "pages of the table still mapped";
  EXPECT_EQ(written_word, 0xC0FFEEu);
  EXPECT_EQ(relocated_pointer, &kTable[12345]);
  EXPECT_EQ(*relocated_pointer, word(12345));
  EXPECT_TRUE(table_intact()) << "read back from the executable";
}

}  // namespace
}  // namespace tarvo::platform
