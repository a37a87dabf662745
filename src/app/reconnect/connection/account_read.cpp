#include "app/reconnect/connection/account_read.h"

#include "core/blocking.h"

namespace tarvo::reconnect {

AsyncMutex& account_read_permit() {
  static AsyncMutex* permit = new AsyncMutex();  // never destroyed: a read may outlive main
  return *permit;
}

asio::awaitable<Result<storage::Credentials>> load_account_credentials(
    WatchSender<ConnectionStatus> status, AccountSource source) {
  status.send_if_modified([](ConnectionStatus& s) {
    if (s.state != ConnectionState::Offline && s.state != ConnectionState::Unconfirmed)
      return false;
    s.state = ConnectionState::Connecting;
    return true;
  });

  AsyncMutex::Guard permit = co_await account_read_permit().lock();
  auto job = [permit = std::move(permit), read = std::move(source.read)]() { return read(); };
  auto joined = co_await run_blocking(source.blocking, std::move(job));
  if (!joined) co_return join_error_with_context(joined.error(), "读取凭据的任务意外结束");
  auto& stored = joined.value();
  if (!stored)
    co_return storage::credential_error_with_context(stored.error(), "无法读取系统凭据库");
  std::optional<storage::Credentials>& account = stored.value();
  if (!account) co_return AppError::message(kNoStoredAccount);
  co_return std::move(*account);
}

}  // namespace tarvo::reconnect
