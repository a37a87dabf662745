#pragma once

#include "app/reconnect/reconnect_handle.h"
#include "core/runtime.h"
#include "core/watch.h"

#include <asio/awaitable.hpp>

namespace tarvo {

struct ExecuteModeResult {
  // Activated: a later plain start asked for the window before the check ended.
  enum class Kind { Finished, Activated } kind;
  // The check task; its output byte (0 or 1) becomes the exit code.
  TaskHandle<std::uint8_t> check;
};

// Runs the one check of an `execute` start and waits for it or for an activation, whichever
// comes first; a finished check with no activation marks the instance as exiting (2).
// `activated` is a receiver made with the watch, so that an activation accepted since the
// instance started counts.
asio::awaitable<ExecuteModeResult> run_execute_mode(Runtime& runtime,
                                                    reconnect::ReconnectHandle handle,
                                                    WatchSender<std::uint8_t> activation,
                                                    WatchReceiver<std::uint8_t> activated);

}  // namespace tarvo
