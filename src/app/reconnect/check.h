#pragma once

#include "app/reconnect/check_types.h"
#include "app/storage/config_state.h"
#include "core/watch.h"

#include <asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace tarvo::reconnect {

// Set by a login right before it sends the password; read by the check to decide on a re-check.
using LoginSubmitted = std::shared_ptr<std::atomic<bool>>;

// What one connection attempt is given.
struct LoginContext {
  storage::ConfigState config;
  WatchSender<ConnectionStatus> status;
  LoginSubmitted login_submitted;
  WatchReceiver<std::uint64_t> network_generation;
  std::uint64_t generation = 0;
  // True while the account read waits for the person; that time is not the check's.
  WatchSender<bool> waiting_for_person;
};

// How a check reaches the network; the program passes the campus login, tests their fakes.
struct CheckServices {
  std::function<asio::awaitable<Result<CheckOutcome>>(LoginContext)> connect_and_login;
  // The short probe after a lost login answer: true when the network answers "drcomok!".
  std::function<asio::awaitable<bool>()> recheck_probe;
  // Whether a failed login may still have gone through (a sent request whose answer was lost).
  std::function<bool(const AppError&)> answer_may_be_lost;
  // Counts the network's time only: not the time the account read waits for the person.
  std::chrono::steady_clock::duration check_limit = std::chrono::seconds(25);
  std::chrono::steady_clock::duration recheck_limit = std::chrono::seconds(3);
};

struct CheckInputs {
  storage::ConfigState config;
  WatchSender<ConnectionStatus> status;
  LoginSubmitted login_submitted;
  WatchReceiver<std::uint64_t> login_generation;
  WatchReceiver<std::uint64_t> recheck_generation;
  std::uint64_t generation = 0;
  CheckTrigger trigger = CheckTrigger::Manual;
};

// One check under its time limit, with the re-check when the login's answer may have been lost.
asio::awaitable<CheckReport> run_check(CheckInputs inputs, const CheckServices& services);

}  // namespace tarvo::reconnect
