#pragma once

// The campus side of a check: the attempt, the re-check probe and the lost-answer test.

#include "app/reconnect/check.h"
#include "app/reconnect/connection/campus_access.h"

#include <asio/awaitable.hpp>

#include <memory>

namespace tarvo::reconnect {

// GET of the probe address's "/": online only on status 200 with the text "drcomok!" (white
// space around it ignored). Every failure means not online.
asio::awaitable<bool> recheck_probe(const CampusAccess& campus);

// A failure of the HTTP client after a connection was opened that is a time-out, or a failure to
// send the request or to read or decode the answer: the login may have gone through.
bool answer_may_be_lost(const AppError& error);

CheckServices make_check_services(const std::shared_ptr<const CampusAccess>& campus);

// The program's own: the program's shared clients, the account from the system's store.
CheckServices campus_check_services(Runtime& runtime, const CampusEndpoints& endpoints,
                                    std::shared_ptr<SharedHttpClients> clients);

}  // namespace tarvo::reconnect
