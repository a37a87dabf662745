#pragma once

#include "app/storage/credentials.h"

#include <optional>
#include <string>

namespace tarvo::storage {

// What the tests' command line unlocks the keyring with (tests/unit/storage/CMakeLists.txt).
inline constexpr const char* kKeyringPassword = "test";
inline constexpr const char* kLockedText =
    "Secret Service 返回错误：the keyring that holds the campus account is locked";

// What a read gave, in one line a table can hold.
inline std::string outcome(const Result<std::optional<Credentials>, CredentialError>& read) {
  if (!read) return "error " + read.error().text();
  if (!read->has_value()) return "none";
  return "account " + read.value()->account;
}

}  // namespace tarvo::storage
