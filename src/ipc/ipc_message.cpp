/*
 * Turns requests and responses into frame payloads and back. Both directions hold a payload to
 * kMaxIpcPayload, the encoders once it is built and the decoders before they read anything. A
 * decoder takes its fields in the order the matching encoder wrote them, refuses unknown variants
 * and leftover bytes, and passes reader failures through decode_error, so its callers see only
 * InvalidData errors.
 */
#include "ipc/ipc_message.h"

#include "core/encoding.h"

namespace tarvo::ipc {
namespace {

constexpr const char* kPayloadTooLarge = "IPC payload is too large";
constexpr const char* kFrameTooLarge = "IPC frame is too large";
constexpr const char* kEndOfBuffer = "Hit the end of buffer, expected more data";
constexpr const char* kVarintOverflow =
    "Found a varint that didn't terminate. Is the usize too big for this platform?";
constexpr const char* kInvalidUtf8 = "Tried to parse invalid utf-8";
constexpr const char* kInvalidVariant = "IPC message holds an unknown variant";
constexpr const char* kTrailingBytes = "unexpected trailing bytes in IPC frame";

// The shared decoder speaks its own words; the pipe's peers expect these.
AppError decode_error(const AppError& reader_error) {
  // The reader's error is recognised by its text alone; whatever matches neither known text is
  // reported as a short buffer.
  const std::string& text = reader_error.short_form();
  if (text == encoding::kVarintTooLong) return invalid_data(kVarintOverflow);
  if (text == encoding::kInvalidUtf8) return invalid_data(kInvalidUtf8);
  return invalid_data(kEndOfBuffer);
}

// Measures the finished payload, prefix bytes included: args of exactly 8388608 bytes pass the
// earlier check in encode_ipc_request, but the command byte takes the total past the limit and it
// is refused here.
Result<Bytes> checked_payload(Bytes payload) {
  if (payload.size() > kMaxIpcPayload) return invalid_data(kFrameTooLarge);
  return payload;
}

}  // namespace

AppError invalid_data(std::string text) {
  return AppError::io(IoKind::InvalidData, std::move(text));
}

std::string_view ipc_command_name(IpcCommand command) {
  return command == IpcCommand::Execute ? "Execute" : "Activate";
}

std::size_t IpcResponse::value_size() const {
  if (const auto* ok = std::get_if<Ok>(&body)) return ok->value.size();
  return std::get<Err>(body).text.size();
}

Result<Bytes> encode_ipc_request(const IpcRequest& request) {
  // Refuses oversized args before they are copied into `out`.
  if (request.args.size() > kMaxIpcPayload) return invalid_data(kPayloadTooLarge);
  Bytes out;
  encoding::Writer w(out);
  w.put_u8(static_cast<std::uint8_t>(request.command));
  w.put_bytes(request.args);
  return checked_payload(std::move(out));
}

Result<IpcRequest> decode_ipc_request(std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxIpcPayload) return invalid_data(kFrameTooLarge);
  encoding::Reader r(payload);
  auto command = r.get_u8();
  if (!command) return decode_error(command.error());
  // Checked before the cast below, so a decoded request never carries a value outside the enum; 0
  // and 3 are both refused.
  if (*command != 1 && *command != 2) return invalid_data(kInvalidVariant);
  auto args = r.get_bytes();
  if (!args) return decode_error(args.error());
  if (!r.at_end()) return invalid_data(kTrailingBytes);
  return IpcRequest{static_cast<IpcCommand>(*command), Bytes(args->begin(), args->end())};
}

Result<Bytes> encode_ipc_response(const IpcResponse& response) {
  Bytes out;
  encoding::Writer w(out);
  if (const auto* ok = std::get_if<IpcResponse::Ok>(&response.body)) {
    w.put_u8(0);
    w.put_bytes(ok->value);
  } else {
    w.put_u8(1);
    w.put_string(std::get<IpcResponse::Err>(response.body).text);
  }
  return checked_payload(std::move(out));
}

Result<IpcResponse> decode_ipc_response(std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxIpcPayload) return invalid_data(kFrameTooLarge);
  encoding::Reader r(payload);
  // The encoder writes this index with put_u8, so both sides agree only as long as get_u32 takes 0
  // or 1 from that single byte.
  auto index = r.get_u32();
  if (!index) return decode_error(index.error());
  IpcResponse response;
  if (*index == 0) {
    auto value = r.get_bytes();
    if (!value) return decode_error(value.error());
    response = IpcResponse::ok(Bytes(value->begin(), value->end()));
  } else if (*index == 1) {
    auto text = r.get_string();
    if (!text) return decode_error(text.error());
    response = IpcResponse::err(std::move(text).value());
  } else {
    return invalid_data(kInvalidVariant);
  }
  if (!r.at_end()) return invalid_data(kTrailingBytes);
  return response;
}

}  // namespace tarvo::ipc
