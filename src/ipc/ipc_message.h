#pragma once

// What crosses the instance pipe: one request from a second start, one response from the
// running instance, each the payload of one frame.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace tarvo::ipc {

using Bytes = std::vector<std::uint8_t>;

// The largest payload of a frame, either way.
inline constexpr std::size_t kMaxIpcPayload = std::size_t{8} * 1024 * 1024;

// Travels as one raw byte, not as a variant index.
enum class IpcCommand : std::uint8_t { Execute = 1, Activate = 2 };

// The name the running instance uses in its reply to a command it has no handler for.
std::string_view ipc_command_name(IpcCommand command);

struct IpcRequest {
  IpcCommand command = IpcCommand::Activate;
  Bytes args;
};

struct IpcResponse {
  struct Ok {
    Bytes value;
  };
  struct Err {
    std::string text;
  };
  std::variant<Ok, Err> body;

  static IpcResponse ok(Bytes value = {}) { return {Ok{std::move(value)}}; }
  static IpcResponse err(std::string text) { return {Err{std::move(text)}}; }
  bool is_ok() const { return body.index() == 0; }
  // The value's size in bytes, whichever variant it is.
  std::size_t value_size() const;
};

// Every failure below is an error of kind InvalidData.
Result<Bytes> encode_ipc_request(const IpcRequest& request);
Result<IpcRequest> decode_ipc_request(std::span<const std::uint8_t> payload);
Result<Bytes> encode_ipc_response(const IpcResponse& response);
Result<IpcResponse> decode_ipc_response(std::span<const std::uint8_t> payload);

AppError invalid_data(std::string text);

}  // namespace tarvo::ipc
