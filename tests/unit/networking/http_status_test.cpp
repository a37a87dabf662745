#include "networking/http_status.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(StatusText, UsesTheStandardPhraseOrSaysUnknown) {
  const std::pair<int, const char*> cases[] = {
      {200, "200 OK"},
      {302, "302 Found"},
      {404, "404 Not Found"},
      {500, "500 Internal Server Error"},
      {502, "502 Bad Gateway"},
      {306, "306 <unknown status code>"},
      {299, "299 <unknown status code>"},
      {999, "999 <unknown status code>"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text);
}

}  // namespace
}  // namespace tarvo
