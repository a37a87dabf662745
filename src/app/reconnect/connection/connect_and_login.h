#pragma once

// One connection attempt: configuration, probe, portal recognition, account read and login.

#include "app/reconnect/check.h"
#include "app/reconnect/connection/campus_access.h"

#include <asio/awaitable.hpp>

namespace tarvo::reconnect {

// May be abandoned at any waiting point; it then sends nothing more.
asio::awaitable<Result<CheckOutcome>> connect_and_login(LoginContext context,
                                                        const CampusAccess& campus);

}  // namespace tarvo::reconnect
