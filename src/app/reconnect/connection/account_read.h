#pragma once

// The campus account for one login, read off the network thread.

#include "app/reconnect/check_types.h"
#include "app/reconnect/connection/campus_access.h"
#include "core/async_mutex.h"
#include "core/watch.h"

#include <asio/awaitable.hpp>

namespace tarvo::reconnect {

inline constexpr const char* kNoStoredAccount =
    "系统凭据库中没有保存校园网账号，请在设置中重新设置账号";

// One account read at a time in the whole process, whichever task asks; so one unlock prompt at a
// time too.
AsyncMutex& account_read_permit();
// True while the read that holds the permit waits for the person at the store's unlock prompt.
WatchReceiver<bool> person_asked();

// Shows Connecting when the state was Offline or Unconfirmed, then reads the account under the
// permit. The permit goes with the blocking read and is given back when that read ends, also when
// the caller has stopped waiting. While this call waits, for the permit or for its read, `waiting`
// reads whether the person is being asked: the permit's holder may be waiting for them.
asio::awaitable<Result<storage::Credentials>> load_account_credentials(
    WatchSender<ConnectionStatus> status, AccountSource source, WatchSender<bool> waiting);

}  // namespace tarvo::reconnect
