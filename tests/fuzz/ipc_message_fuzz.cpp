// The instance pipe's payloads, read as a request and as a response: what decodes re-encodes
// to a payload that decodes to the same message and re-encodes unchanged.

#include "fuzz_target.h"
#include "ipc/ipc_message.h"

namespace {

using namespace tarvo;

bool same(const ipc::IpcRequest& a, const ipc::IpcRequest& b) {
  return a.command == b.command && a.args == b.args;
}

bool same(const ipc::IpcResponse& a, const ipc::IpcResponse& b) {
  // Both sides must hold the same alternative before the std::get calls below, which throw
  // std::bad_variant_access on the wrong one.
  if (a.is_ok() != b.is_ok()) return false;
  if (a.is_ok())
    return std::get<ipc::IpcResponse::Ok>(a.body).value ==
           std::get<ipc::IpcResponse::Ok>(b.body).value;
  return std::get<ipc::IpcResponse::Err>(a.body).text ==
         std::get<ipc::IpcResponse::Err>(b.body).text;
}

// Message can't be deduced from the arguments, so the caller names it; it also decides which
// overload of same() compares the results.
template <class Message, class Decode, class Encode>
void round_trip(std::span<const std::uint8_t> payload, Decode decode, Encode encode) {
  Result<Message> decoded = decode(payload);
  // A payload the decoder refuses is a normal outcome; the property binds only what it accepts.
  if (!decoded) return;
  Result<ipc::Bytes> encoded = encode(*decoded);
  TARVO_FUZZ_CHECK(encoded.ok());
  TARVO_FUZZ_CHECK(encoded->size() <= ipc::kMaxIpcPayload);
  Result<Message> again = decode(*encoded);
  TARVO_FUZZ_CHECK(again.ok());
  TARVO_FUZZ_CHECK(same(*again, *decoded));
  Result<ipc::Bytes> encoded_again = encode(*again);
  TARVO_FUZZ_CHECK(encoded_again.ok());
  // The second encoding is compared with the first, not with the input, so a payload accepted in
  // another form than the encoder writes breaks nothing.
  TARVO_FUZZ_CHECK(*encoded_again == *encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto payload = fuzz::bytes(data, size);
  round_trip<ipc::IpcRequest>(payload, ipc::decode_ipc_request, ipc::encode_ipc_request);
  round_trip<ipc::IpcResponse>(payload, ipc::decode_ipc_response, ipc::encode_ipc_response);
  return 0;
}
