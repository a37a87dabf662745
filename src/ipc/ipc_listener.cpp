#include "ipc/ipc_listener.h"

#include <algorithm>
#include <memory>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>
#include <optional>
#include <vector>

#include "core/task.h"
#include "core/timers.h"
#include "logging/log.h"
#include "platform/free_memory.h"

namespace tarvo::ipc {
namespace {

using namespace asio::experimental::awaitable_operators;

class PlatformPipe final : public ListeningPipe {
 public:
  explicit PlatformPipe(platform::PipeServer server) : server_(std::move(server)) {}
  asio::awaitable<Result<platform::PipeStream>> accept() override { return server_.accept(); }
  void close() override { server_.close(); }

 private:
  platform::PipeServer server_;
};

// Wrapped so that a result without a default value can take part in a race.
asio::awaitable<std::optional<Result<platform::PipeStream>>> accept_one(ListeningPipe& pipe) {
  co_return co_await pipe.accept();
}

// The connection tasks of one accept loop; each one counts itself out when it ends, however
// it ends.
class Connections {
 public:
  Connections() : ended_(make_watch<std::uint64_t>(0)) {}

  std::size_t running() {
    std::erase_if(tasks_, [](const TaskHandle<void>& t) { return t.is_finished(); });
    return tasks_.size();
  }

  void spawn(const asio::any_io_executor& executor, platform::PipeStream pipe,
             std::shared_ptr<const IpcHandlerMap> handlers, WatchReceiver<bool> stop,
             IpcConnectionLimits limits) {
    tasks_.push_back(spawn_task(executor, serve(std::move(pipe), std::move(handlers),
                                                std::move(stop), limits, ended_.first, live_)));
  }

  asio::awaitable<bool> one_ended() { return ended_.second.changed(); }

  // Waits up to `grace` for every task, then aborts the rest and waits for them too.
  asio::awaitable<void> drain(std::chrono::milliseconds grace) {
    const bool all_done = co_await with_timeout(wait_all(), grace);
    if (!all_done) {
      for (auto& t : tasks_) t.abort();
      co_await wait_all();
    }
    tasks_.clear();
  }

 private:
  struct CountOut {
    ~CountOut() {
      ended.send_modify([](std::uint64_t& n) { ++n; });
    }
    WatchSender<std::uint64_t>& ended;
  };

  static asio::awaitable<void> serve(platform::PipeStream pipe,
                                     std::shared_ptr<const IpcHandlerMap> handlers,
                                     WatchReceiver<bool> stop, IpcConnectionLimits limits,
                                     WatchSender<std::uint64_t> ended,
                                     std::shared_ptr<std::size_t> live) {
    CountOut count_out{ended};
    ++*live;
    // Nobody reads a connection's failure.
    (void)co_await serve_ipc_connection(std::move(pipe), std::move(handlers), std::move(stop),
                                        limits);
    // Requests may each have held up to the frame limit; once the last connection is over,
    // what they used goes back to the system instead of waiting in the heap.
    if (--*live == 0) platform::release_free_heap();
  }

  asio::awaitable<void> wait_all() {
    for (auto& t : tasks_) co_await t.wait_finished();
  }

  std::pair<WatchSender<std::uint64_t>, WatchReceiver<std::uint64_t>> ended_;
  std::vector<TaskHandle<void>> tasks_;
  // Connections between their start and the end of their work, on the loop's one thread.
  std::shared_ptr<std::size_t> live_ = std::make_shared<std::size_t>(0);
};

// Accepts until the stop (success) or a failure of the pipe (its error), then closes the
// pending end and drains the connections.
asio::awaitable<Status> accept_loop(ListeningPipe& pending,
                                    const std::shared_ptr<const IpcHandlerMap>& handlers,
                                    WatchReceiver<bool>& stop, const IpcListenerLimits& limits) {
  const auto executor = co_await asio::this_coro::executor;
  Connections connections;
  Status left;
  for (;;) {
    if (stop_is_on(stop)) break;
    if (connections.running() >= limits.max_connections) {
      // Clients wait in the system's queue until a task ends.
      co_await (wait_for_stop(stop) || connections.one_ended());
      continue;
    }
    auto woke = co_await (wait_for_stop(stop) || accept_one(pending));
    if (woke.index() == 0) break;
    // NOLINTNEXTLINE(bugprone-unchecked-optional-access): accept_one always yields a value
    auto& accepted = *std::get<1>(woke);
    if (!accepted) {
      left = std::move(accepted).error();
      break;
    }
    connections.spawn(executor, std::move(accepted).value(), handlers, stop, limits.connection);
  }
  pending.close();
  co_await connections.drain(limits.drain);
  co_return left;
}

// Claims the name again, with pauses that double up to the limit; nothing when stopped first.
asio::awaitable<std::unique_ptr<ListeningPipe>> rebind(const BindPipe& bind,
                                                       WatchReceiver<bool>& stop,
                                                       const IpcListenerLimits& limits) {
  const auto executor = co_await asio::this_coro::executor;
  auto pause = limits.rebind_first_pause;
  for (;;) {
    auto woke = co_await (wait_for_stop(stop) || sleep(pause));
    if (woke.index() == 0) co_return nullptr;
    auto pipe = bind(executor);
    if (pipe) {
      log_message(LogLevel::Info, "已恢复进程间监听", "src\\ipc\\listener", __LINE__);
      co_return std::move(pipe).value();
    }
    if (pause == limits.rebind_first_pause) {
      log_message(LogLevel::Error, "进程间监听仍不可用", pipe.error().full_form(),
                  "src\\ipc\\listener", __LINE__);
    }
    pause = std::min(limits.rebind_max_pause, pause * 2);
  }
}

}  // namespace

BindPipe platform_pipe_binder() {
  return [](const asio::any_io_executor& executor) -> Result<std::unique_ptr<ListeningPipe>> {
    auto server = platform::PipeServer::bind(executor);
    if (!server) return std::move(server).error();
    return std::unique_ptr<ListeningPipe>(
        std::make_unique<PlatformPipe>(std::move(server).value()));
  };
}

asio::awaitable<void> run_ipc_listener(std::unique_ptr<ListeningPipe> pending, BindPipe bind,
                                       std::shared_ptr<const IpcHandlerMap> handlers,
                                       WatchReceiver<bool> stop, IpcListenerLimits limits) {
  while (pending) {
    Status left = co_await accept_loop(*pending, handlers, stop, limits);
    pending.reset();
    if (left) co_return;
    log_message(LogLevel::Error, "进程间监听失败，将重新绑定", left.error().full_form(),
                "src\\ipc\\listener", __LINE__);
    pending = co_await rebind(bind, stop, limits);
  }
}

}  // namespace tarvo::ipc
