#pragma once

// The AC ID discovery as a state machine without I/O: the login flow sends a GET for
// `current()`, hands the answer to `on_redirect` or `on_page`, and goes on while the step asks
// for another request.

#include "core/result.h"
#include "networking/http_url.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::srun {

inline constexpr int kDiscoveryRequestLimit = 4;

inline constexpr const char* kRedirectWithoutLocation = "门户重定向缺少地址";
inline constexpr const char* kRedirectInvalid = "门户重定向地址无效";
inline constexpr const char* kRedirectOffPortal = "教工区门户重定向到了其他站点";
inline constexpr const char* kNoAcId = "门户页面和跳转地址均未提供 AC ID";
inline constexpr const char* kTooManyRedirects = "教工区门户重定向次数过多";

// The AC ID a page states: the digits after the first "acid" key, exactly as written.
std::optional<std::string> find_page_ac_id(std::string_view text);

class AcIdDiscovery {
 public:
  // A value of nullopt: send the next request, for `current()`. A text: the AC ID.
  using Step = Result<std::optional<std::string>>;

  AcIdDiscovery(Url entry, std::string portal_host);

  const Url& current() const { return current_; }
  int requests() const { return count_; }

  // An answer with a status in 300–399; `location` is the Location header as text (absent, or
  // the HTTP layer's error for a value that is not text).
  Step on_redirect(const Result<std::optional<std::string>>& location);

  // Whether an answer with `status` goes to `on_page` without its body being read.
  bool skips_body(int status) const { return status == 404 && any_found_; }

  // Any other answer: its text, or nullopt when `skips_body` said so.
  Step on_page(std::optional<std::string_view> text);

 private:
  void count_request();
  Step advance(Url next);

  std::string portal_host_;
  Url current_;
  int count_ = 0;
  bool any_found_ = false;
  std::uint16_t last_found_ = 0;
  std::optional<std::uint16_t> current_value_;
};

}  // namespace tarvo::srun
