// URLs: a parsed URL reads back from its own address as the same URL, and so does every URL a
// reference resolves to.

#include "fuzz_target.h"
#include "networking/http_url.h"

#include <algorithm>

namespace {

using namespace tarvo;

bool same(const Url& a, const Url& b) {
  return a.href() == b.href() && a.scheme() == b.scheme() && a.username() == b.username() &&
         a.password() == b.password() && a.host() == b.host() && a.port() == b.port() &&
         a.path() == b.path() && a.query() == b.query() && a.fragment() == b.fragment();
}

void check_stable(const Url& url) {
  TARVO_FUZZ_CHECK(url.path().starts_with("/"));
  TARVO_FUZZ_CHECK(std::none_of(url.host().begin(), url.host().end(),
                                [](char c) { return c >= 'A' && c <= 'Z'; }));
  auto reread = Url::parse(url.href());
  TARVO_FUZZ_CHECK(reread.ok());
  TARVO_FUZZ_CHECK(same(*reread, url));
}

}  // namespace

// Fields: the URL, a reference resolved against it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = fuzz::fields(data, size, 2);
  auto url = Url::parse(f[0]);
  if (!url) return 0;
  check_stable(*url);
  if (auto joined = url->join(f[1])) check_stable(*joined);
  return 0;
}
