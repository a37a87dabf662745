/*
 * Runs the storage thread: it clears leftovers, serves queued requests one by one, ends the log
 * thread and posts the final result. Requests run strictly in sequence on this one thread, so the
 * handlers share the StorageContext without locks. Saving needs settings that are already
 * published, while the setup requests go to the functions that need the opposite. A Shutdown
 * closes the queue and leaves its instance with the loop, which returns it once the queue has
 * ended.
 */
#include "app/storage/storage_worker.h"

#include "app/storage/settings_file.h"
#include "app/storage/setup.h"
#include "app/storage/temp_entries.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/thread_name.h"

#include <future>
#include <system_error>
#include <thread>

namespace tarvo::storage {
namespace {

// The published settings; otherwise the reply's error text.
Result<Settings, std::string> loaded_settings(const ConfigState& state) {
  if (const Settings* s = state.settings()) return *s;
  if (const ConfigLoadError* e = state.error()) return "无法打开 config.bin：" + e->text();
  return std::string("请先完成首次设置");
}

StorageReply<SaveOutcome> save_settings(StorageContext& ctx, const Settings& settings,
                                        SystemSettings desired) {
  auto previous = loaded_settings(ctx.config.borrow());
  if (!previous) return std::move(previous).error();
  SaveOutcome outcome{SaveReport{}, settings, SystemSettings{}};
  // Equal settings leave the file alone and add no entry to the report. A failure to write is
  // recorded rather than returned, so the system options below are applied either way.
  if (settings != *previous) {
    auto prepared = write_config_file(ctx.data_dir, settings);
    if (!prepared) {
      outcome.report.push(kItemConfig, std::move(prepared).error().context("无法准备新的配置文件"));
    } else if (auto moved = prepared->replace(config_path(ctx.data_dir)); !moved) {
      outcome.report.push(kItemConfig, std::move(moved).error().context("无法替换 config.bin"));
    } else {
      prepared->close();
      // Sent only after the replace succeeded; otherwise readers keep the previous settings, and
      // the next save compares against those and tries again.
      ctx.config.send(ConfigState::loaded(settings));
      outcome.report.push(kItemConfig);
    }
  }
  outcome.system = apply_system_settings(ctx.system, ctx.exe_path, desired, outcome.report);
  if (outcome.report.failed.empty())
    log_message(LogLevel::Info, "设置已保存", "src\\app\\storage\\settings", 98);
  return outcome;
}

StorageReply<void> save_account(StorageContext& ctx, const Credentials& credentials) {
  // Credentials are not written before a setup has produced settings; until then complete_setup is
  // the way to store them.
  auto loaded = loaded_settings(ctx.config.borrow());
  if (!loaded) return std::move(loaded).error();
  auto written = write_credentials(credentials, ctx.system.credentials());
  if (!written) {
    const AppError error = credential_error_with_context(written.error(), "无法写入系统凭据库");
    log_message(LogLevel::Error, error.short_form(), error.full_form(),
                "src\\app\\storage\\settings", 148);
    return error.full_form();
  }
  log_message(LogLevel::Info, "校园网账号已更新", "src\\app\\storage\\settings", 146);
  return {};
}

}  // namespace

Result<PrimaryInstance> run_storage_worker(Receiver<StorageRequest>& requests,
                                           StorageContext& ctx) {
  std::optional<PrimaryInstance> kept;
  for (;;) {
    std::optional<StorageRequest> request = requests.recv_blocking();
    if (!request) break;
    // The visitor takes the alternative by reference so that the reply, account and instance can
    // be moved out of the request, which lives until the end of this pass.
    std::visit(
        [&](auto& r) {
          using R = std::decay_t<decltype(r)>;
          if constexpr (std::is_same_v<R, StorageRequest::PrepareSetup>) {
            r.reply.send(prepare_setup(ctx));
          } else if constexpr (std::is_same_v<R, StorageRequest::ReadSystemSettings>) {
            // Skips the reads when the requester has gone. The saving requests have no such test
            // and are carried out even if nobody waits for the answer.
            if (!r.reply.is_closed()) r.reply.send(read_system_settings(ctx.system, ctx.exe_path));
          } else if constexpr (std::is_same_v<R, StorageRequest::CompleteSetup>) {
            r.reply.send(complete_setup(ctx, r.settings, std::move(r.account), r.desired));
          } else if constexpr (std::is_same_v<R, StorageRequest::SaveSettings>) {
            r.reply.send(save_settings(ctx, r.settings, r.desired));
          } else if constexpr (std::is_same_v<R, StorageRequest::SaveAccount>) {
            r.reply.send(save_account(ctx, r.credentials));
          } else {
            // A later Shutdown replaces the kept instance, which is released now.
            kept.reset();
            kept.emplace(std::move(r.instance));
            // Refuses new requests, while the loop goes on to drain what was queued before.
            requests.close();
          }
        },
        request->item);
  }
  // The queue ended without a Shutdown, so there is no instance to hand back.
  if (!kept) return AppError::io(IoKind::Other, "存储线程退出时缺少实例锁");
  return std::move(*kept);
}

// The order at the end matters: Close is queued, this thread's log sender is dropped, the log
// thread is joined, and only then is the result posted, so whoever receives it knows that logging
// is over.
void storage_thread_main(StorageThreadState state) {
  remove_update_backup(state.ctx.exe_path, state.remove_file);
  Result<PrimaryInstance> result = run_storage_worker(state.requests, state.ctx);
  // Failures of the last storage work are logged before the log thread goes.
  (void)state.ctx.log.send_blocking(LogCommand{LogCommand::Close{}});
  { Sender<LogCommand> strong = std::move(state.ctx.log); }
  // A log that cannot be written (a full disk) is not the outcome of the run: the run's own
  // result stands, and so does an update waiting to be installed. Printed as the log thread
  // prints its other write failures.
  if (Status log_end = state.log_thread.join(); !log_end)
    platform::console_println("无法写入日志\n" + log_end.error().full_form());
  (void)state.exit.try_send(std::move(result));
}

Status start_storage_thread(StorageThreadState state) {
  // The promise moves into the thread and the future stays here, which makes the start wait for
  // the cleanup but not for the serving.
  std::promise<void> cleared;
  std::future<void> cleared_before_return = cleared.get_future();
  try {
    std::thread([state = std::move(state), cleared = std::move(cleared)]() mutable {
      platform::set_current_thread_name("tarvo-storage");
      // Before the start returns, so that nothing this run stages can be taken for a leftover.
      remove_stale_temp_entries(state.ctx.data_dir);
      cleared.set_value();
      storage_thread_main(std::move(state));
    }).detach();
  } catch (const std::system_error& e) {
    // No thread exists to fulfil the promise, so this returns before the wait.
    return AppError::os(e.code());
  }
  cleared_before_return.wait();
  return {};
}

}  // namespace tarvo::storage
