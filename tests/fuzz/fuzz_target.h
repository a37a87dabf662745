#pragma once

// What every fuzz target shares: the entry point libFuzzer and the replay driver call, the
// check that turns a broken property into a crash (so the fuzzer keeps the input), and the
// split of one input into several fields.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#define TARVO_FUZZ_CHECK(condition)                                        \
  do {                                                                     \
    if (!(condition)) ::tarvo::fuzz::fail(#condition, __FILE__, __LINE__); \
  } while (false)

namespace tarvo::fuzz {

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, condition);
  std::abort();
}

inline std::span<const std::uint8_t> bytes(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The first `count - 1` fields end at a NUL byte; the last takes the rest. Missing fields are
// empty.
inline std::vector<std::string_view> fields(const std::uint8_t* data, std::size_t size,
                                            std::size_t count) {
  std::string_view rest = text(data, size);
  std::vector<std::string_view> out;
  while (out.size() + 1 < count) {
    const std::size_t end = rest.find('\0');
    out.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  out.push_back(rest);
  return out;
}

}  // namespace tarvo::fuzz
