// config.bin: any bytes give settings or an error; settings re-encode to bytes that decode to
// the same settings, and our own bytes re-encode unchanged.

#include "app/storage/settings_file.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo;
  auto decoded = storage::decode_config_bytes(fuzz::bytes(data, size));
  if (!decoded) return 0;
  TARVO_FUZZ_CHECK(is_valid_check_interval(decoded->check_interval_secs));
  const encoding::Bytes encoded = storage::encode_config(*decoded);
  auto again = storage::decode_config_bytes(encoded);
  TARVO_FUZZ_CHECK(again.ok());
  TARVO_FUZZ_CHECK(*again == *decoded);
  TARVO_FUZZ_CHECK(storage::encode_config(*again) == encoded);
  return 0;
}
