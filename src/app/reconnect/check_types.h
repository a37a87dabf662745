/*
 * Holds the values that carry a check from its start to its result. The trigger given at the start
 * comes back in the report, next to either an outcome or an error.
 */
#pragma once

#include "core/oneshot.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvo::reconnect {

enum class CheckTrigger : std::uint8_t {
  Startup = 0,
  Manual = 1,
  Network = 2,
  Power = 3,
  Timer = 4
};

std::string_view trigger_text(CheckTrigger trigger);

enum class ConnectionState : std::uint8_t {
  Connecting = 0,
  Online = 1,
  Offline = 2,
  Unconfirmed = 3
};

// Equality compares both fields, so a change of `checking` alone makes a different status.
struct ConnectionStatus {
  bool checking = false;
  ConnectionState state = ConnectionState::Connecting;

  bool operator==(const ConnectionStatus&) const = default;
};

// Finding no campus network is an outcome here, not an error: a Result that holds NotOnCampus is
// still ok().
struct CheckOutcome {
  enum class Kind : std::uint8_t { AlreadyOnline = 0, Succeeded = 1, NotOnCampus = 2 };

  Kind kind = Kind::AlreadyOnline;
  // Empty for the other two kinds, whose wording is fixed in message().
  std::string text;  // the success text of Succeeded

  static CheckOutcome already_online() { return {Kind::AlreadyOnline, {}}; }
  static CheckOutcome succeeded(std::string text) { return {Kind::Succeeded, std::move(text)}; }
  static CheckOutcome not_on_campus() { return {Kind::NotOnCampus, {}}; }

  // "当前在线", the success text, or "似乎不在校园网范围内".
  std::string message() const;
};

// The trigger travels with the result because the log wording and the silence of timer checks
// depend on it.
struct CheckReport {
  CheckTrigger trigger;
  Result<CheckOutcome> result;
};

// Success or failure text of one check, as a waiting caller receives it.
struct CheckReply {
  bool ok = false;
  std::string text;

  static CheckReply success(std::string t) { return {true, std::move(t)}; }
  static CheckReply failure(std::string t) { return {false, std::move(t)}; }
};

struct CheckRequest {
  // Empty when nobody waits for the answer.
  std::optional<OneshotSender<CheckReply>> reply;
};

struct PowerEvent {};

inline constexpr std::size_t kCommandQueueCapacity = 8;
inline constexpr std::size_t kPowerQueueCapacity = 1;

}  // namespace tarvo::reconnect
