/*
 * Decides whether this start becomes the primary instance or passes its request to the one already
 * running. The instance lock is the judge: its holder starts the IPC server, and a start without
 * it forwards a request, or just leaves, according to its mode. The handlers are the primary's end
 * of that exchange. They share the activation byte with the rest of the program, where 2 means the
 * primary is exiting.
 */
#include "app/launch.h"

#include <asio/this_coro.hpp>

#include "core/encoding.h"
#include "core/timers.h"
#include "ipc/ipc_client.h"
#include "platform/console.h"
#include "platform/instance_lock.h"

namespace tarvo {
namespace {

using Clock = std::chrono::steady_clock;
using ipc::IpcCommand;
using ipc::IpcResponse;

// call() is a coroutine that points back to the handler inside its lambda, so the map must outlive
// the calls in flight.
ipc::IpcHandlerMap handler_table(const CheckNow& check_now, const ActivationSender& activation) {
  ipc::IpcHandlerMap map;
  map[IpcCommand::Execute] = [h = ExecuteHandler(check_now)](ipc::Bytes args) {
    return h.call(std::move(args));
  };
  map[IpcCommand::Activate] = [h = ActivateHandler(activation)](ipc::Bytes args) {
    return h.call(std::move(args));
  };
  return map;
}

// The primary takes the lock before its server starts, so a start in between can find no socket or
// a refused connection. WouldBlock is also what forward_activate() makes of an exiting primary.
bool worth_another_start(IoKind kind) {
  switch (kind) {
    case IoKind::NotFound:
    case IoKind::ConnectionRefused:
    case IoKind::ConnectionReset:
    case IoKind::BrokenPipe:
    case IoKind::WouldBlock:
    case IoKind::UnexpectedEof: return true;
    default: return false;
  }
}

asio::awaitable<Result<std::uint8_t>> forward_execute(const ipc::IpcClientLimits& limits) {
  auto reply = co_await ipc::send_ipc_request(IpcCommand::Execute, limits);
  if (!reply) co_return std::move(reply).error();
  // An Err reply means the primary was reached but the request failed: its text is printed and the
  // exit code is 1. Only a failed exchange becomes an error of this launch.
  if (const auto* err = std::get_if<IpcResponse::Err>(&reply->body)) {
    platform::console_println(err->text);
    co_return std::uint8_t{1};
  }
  const auto& value = std::get<IpcResponse::Ok>(reply->body).value;
  const std::string text(value.begin(), value.end());
  // The bytes come from another process, so they are checked before they reach the console.
  if (!encoding::is_valid_utf8(text)) {
    platform::console_println("the reply is not valid UTF-8");
    co_return std::uint8_t{1};
  }
  platform::console_println(text);
  co_return std::uint8_t{0};
}

// One activation request; an Err reply becomes an error whose kind says whether to retry.
asio::awaitable<Status> forward_activate(const ipc::IpcClientLimits& limits) {
  auto reply = co_await ipc::send_ipc_request(IpcCommand::Activate, limits);
  if (!reply) co_return std::move(reply).error();
  if (const auto* err = std::get_if<IpcResponse::Err>(&reply->body)) {
    // Relies on ActivateHandler replying with exactly this constant.
    const IoKind kind = err->text == ipc::kPrimaryExiting ? IoKind::WouldBlock : IoKind::Other;
    co_return AppError::io(kind, err->text);
  }
  co_return Status();
}

}  // namespace

asio::awaitable<ipc::IpcResponse> ActivateHandler::call(ipc::Bytes args) const {
  if (!args.empty()) co_return IpcResponse::err("activate 不接受参数");
  // Test and store under the watch's lock, so that an exiting instance is never re-activated.
  const bool shown = activation_.send_if_modified([](std::uint8_t& v) {
    if (v == 2) return false;
    v = 1;
    return true;
  });
  co_return shown ? IpcResponse::ok() : IpcResponse::err(ipc::kPrimaryExiting);
}

asio::awaitable<ipc::IpcResponse> ExecuteHandler::call(ipc::Bytes args) const {
  if (!args.empty()) co_return IpcResponse::err("execute 不接受参数");
  CheckReply reply = co_await check_now_();
  // Sent as Err so that the forwarding process exits with 1.
  if (!reply.ok) co_return IpcResponse::err(std::move(reply.text));
  co_return IpcResponse::ok(ipc::Bytes(reply.text.begin(), reply.text.end()));
}

asio::awaitable<Result<LaunchOutcome>> launch_single_instance(LaunchMode mode, CheckNow check_now,
                                                              ActivationSender activation,
                                                              LaunchLimits limits) {
  const auto executor = co_await asio::this_coro::executor;
  const auto deadline = Clock::now() + limits.retry_for;
  for (;;) {
    // Built anew each round, because a successful lock moves the table into the server.
    auto handlers = handler_table(check_now, activation);
    auto lock = platform::InstanceLock::try_acquire();
    if (!lock) co_return std::move(lock).error();
    if (*lock) {
      auto server = ipc::IpcServer::start(executor, std::move(handlers), limits.listener);
      if (!server) co_return std::move(server).error();
      co_return LaunchOutcome(PrimaryInstance{std::move(*lock), std::move(server).value()});
    }

    switch (mode) {
      case LaunchMode::Hidden:
        platform::console_println("Another TARVO instance is already running.");
        co_return LaunchOutcome(std::uint8_t{0});
      case LaunchMode::Execute: {
        // An execute request is forwarded once; unlike an activation, it is not retried.
        auto code = co_await forward_execute(limits.client);
        if (!code) co_return std::move(code).error();
        co_return LaunchOutcome(*code);
      }
      case LaunchMode::Default: break;
    }
    auto sent = co_await forward_activate(limits.client);
    if (sent) co_return LaunchOutcome(std::uint8_t{0});
    // The deadline is tested after the attempt, so even a zero retry_for allows one. A retry
    // begins with the lock again, so this start can become the primary once the old one has gone.
    if (Clock::now() >= deadline || !worth_another_start(sent.error().io_kind()))
      co_return std::move(sent).error();
    co_await sleep(limits.retry_pause);
  }
}

}  // namespace tarvo
