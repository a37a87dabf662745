// The staff portal's JSONP answers: the unwrapped JSON lies inside the answer, and a challenge
// that is accepted names a client address.

#include "fuzz_target.h"
#include "networking/srun/replies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvo;
  const std::string_view text = fuzz::text(data, size);
  if (auto json = srun::unwrap_jsonp(text)) {
    TARVO_FUZZ_CHECK(json->data() >= text.data());
    TARVO_FUZZ_CHECK(json->data() + json->size() <= text.data() + text.size());
  }
  if (auto challenge = srun::parse_challenge_response(text)) {
    if (auto read = srun::read_challenge(*challenge, "10.0.0.9")) {
      TARVO_FUZZ_CHECK(!read->challenge.empty());
      TARVO_FUZZ_CHECK(!read->client_ip.empty());
    }
  }
  if (auto portal = srun::parse_portal_response(text)) {
    const auto first = srun::read_login_result(*portal);
    const auto second = srun::read_login_result(*portal);
    TARVO_FUZZ_CHECK(first.ok() == second.ok());
    if (first.ok()) TARVO_FUZZ_CHECK(first.value() == second.value());
  }
  return 0;
}
