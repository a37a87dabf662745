// Body texts: any bytes under any label decode to valid UTF-8 of bounded size, which decodes to
// itself when read again as UTF-8.

#include "core/encoding.h"
#include "fuzz_target.h"
#include "networking/http_charset.h"

// Fields: the Content-Type value, the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo;
  const auto f = fuzz::fields(data, size, 2);
  const std::string text = decode_body_text(f[1], f[0]);
  TARVO_FUZZ_CHECK(encoding::is_valid_utf8(text));
  TARVO_FUZZ_CHECK(text.size() <= 3 * f[1].size());
  if (!text.starts_with("\xEF\xBB\xBF"))
    TARVO_FUZZ_CHECK(decode_body_text(text, "text/html; charset=utf-8") == text);
  return 0;
}
