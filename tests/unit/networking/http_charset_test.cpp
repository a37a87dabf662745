/*
 * Decodes HTTP bodies to UTF-8 with decode_body_text and compares the bytes. One parameterised
 * test runs over a table of cases, which together fix the order of choice: a byte order mark beats
 * the charset label, a known label comes next, and UTF-8 is used otherwise.
 */
#include "networking/http_charset.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// 宿舍 and 认证成功 in GBK; the same bytes are valid GB18030.
constexpr const char* kDormGbk = "\xCB\xDE\xC9\xE1";
constexpr const char* kDormUtf8 = "\xE5\xAE\xBF\xE8\x88\x8D";
constexpr const char* kSuccessGbk = "\xC8\xCF\xD6\xA4\xB3\xC9\xB9\xA6";
constexpr const char* kSuccessUtf8 = "\xE8\xAE\xA4\xE8\xAF\x81\xE6\x88\x90\xE5\x8A\x9F";

struct Case {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
  const char* name;
  // A std::string, because UTF-16 bodies contain zero bytes. Those rows pass the length 6; without
  // it the text would end at the first zero.
  std::string body;
  const char* content_type;
  std::string text;
};

class DecodeBodyText : public ::testing::TestWithParam<Case> {};

TEST_P(DecodeBodyText, Decodes) {
  EXPECT_EQ(decode_body_text(GetParam().body, GetParam().content_type), GetParam().text);
}

// "html" without a slash is no media type, so its charset is ignored. The cut-off pair E5 AE gives
// a single replacement character here, whereas to_valid_utf8 gives one for each byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeBodyText,
    ::testing::Values(
        Case{"Gbk", kDormGbk, "text/html; charset=GBK", kDormUtf8},
        Case{"Gb2312Quoted", kSuccessGbk, "text/html;charset=\"gb2312\"", kSuccessUtf8},
        Case{"XGbk", kDormGbk, "text/plain; foo=bar; charset=x-gbk", kDormUtf8},
        // A four-byte GB18030 sequence: U+00A5 is 81 30 84 36.
        Case{"Gb18030FourBytes", "\x81\x30\x84\x36", "text/html; charset=gb18030", "\xC2\xA5"},
        Case{"Big5ThroughIcu", "\xA4\xA4", "text/html; charset=big5", "\xE4\xB8\xAD"},
        Case{"NoLabelIsUtf8", kDormUtf8, "text/html", kDormUtf8},
        Case{"NoContentType", kDormUtf8, "", kDormUtf8},
        Case{"UnknownLabelIsUtf8", kDormUtf8, "text/html; charset=no-such-charset", kDormUtf8},
        Case{"LabelWithPathIsUtf8", kDormUtf8, "text/html; charset=../../x", kDormUtf8},
        Case{"MalformedTypeIsUtf8", kDormUtf8, "html; charset=gbk", kDormUtf8},
        Case{"Utf8BomWinsOverLabel", std::string("\xEF\xBB\xBF") + "drcomok!",
             "text/html; charset=gbk", "drcomok!"},
        Case{"Utf16LeBom", std::string("\xFF\xFEo\0k\0", 6), "text/plain; charset=gbk", "ok"},
        Case{"Utf16BeBom", std::string("\xFE\xFF\0o\0k", 6), "", "ok"},
        Case{"InvalidUtf8Replaced",
             "a\xFF"
             "b\xE5\xAE",
             "text/plain",
             "a\xEF\xBF\xBD"
             "b\xEF\xBF\xBD"},
        Case{"InvalidGbkReplaced", "\xCB\xDE\xFF", "text/html; charset=gbk",
             "\xE5\xAE\xBF\xEF\xBF\xBD"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tarvo
