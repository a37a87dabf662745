// The stored account: a blob that decodes re-encodes to one that decodes to the same account,
// and our own blob re-encodes unchanged.

#include "app/storage/credentials.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo;
  auto decoded = storage::decode_credential_blob(fuzz::bytes(data, size));
  if (!decoded) return 0;
  TARVO_FUZZ_CHECK(!storage::is_blank_credentials(decoded->account, decoded->password.view()));
  const SecretString blob = storage::encode_credential_blob(*decoded);
  auto again = storage::decode_credential_blob(
      fuzz::bytes(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()));
  TARVO_FUZZ_CHECK(again.ok());
  TARVO_FUZZ_CHECK(again->account == decoded->account);
  TARVO_FUZZ_CHECK(again->password.view() == decoded->password.view());
  TARVO_FUZZ_CHECK(storage::encode_credential_blob(*again).view() == blob.view());
  return 0;
}
