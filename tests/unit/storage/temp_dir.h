/*
 * Gives the storage tests temporary directories, byte-wise file access and a directory listing.
 */
#pragma once

#include "support/file_contents.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::storage::test {

using test_support::TempDir;

using test_support::read_file_bytes;
using test_support::write_file_bytes;

// Not recursive and in no fixed order; throws if the directory can't be opened.
inline std::vector<std::filesystem::path> entries(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

}  // namespace tarvo::storage::test
