// log.bin: the records read from any bytes end where the last whole record ends; written again
// they make a file that reads back as the same records, all of it good.

#include "fuzz_target.h"
#include "logging/log_codec.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo;
  const DecodedLogFile decoded = decode_log_file(fuzz::bytes(data, size));
  TARVO_FUZZ_CHECK(decoded.good_end <= std::max(size, kLogFileHeader.size()));
  if (!decoded.header_ok) {
    TARVO_FUZZ_CHECK(decoded.records.empty());
    return 0;
  }
  encoding::Bytes file(kLogFileHeader.begin(), kLogFileHeader.end());
  for (const LogRecord& record : decoded.records) {
    auto encoded = encode_log_record(record);
    TARVO_FUZZ_CHECK(encoded.ok());
    file.insert(file.end(), encoded->begin(), encoded->end());
  }
  const DecodedLogFile again = decode_log_file(file);
  TARVO_FUZZ_CHECK(again.header_ok);
  TARVO_FUZZ_CHECK(again.records == decoded.records);
  TARVO_FUZZ_CHECK(again.good_end == file.size());
  return 0;
}
