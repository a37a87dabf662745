/*
 * Decodes an HTTP body of some charset into UTF-8. A byte order mark picks the converter, or else
 * the charset parameter of the content type; ICU then converts to UTF-16, and a second step to
 * UTF-8. There is no error result: undecodable input becomes U+FFFD, and a label that cannot be
 * used falls back to UTF-8.
 */
#include "networking/http_charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo {
namespace {

// Changes ASCII letters only and, unlike std::tolower, does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_http_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_http_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_http_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The first charset parameter of a well-formed MIME type.
std::optional<std::string> charset_parameter(std::string_view content_type) {
  std::string_view rest = trim(content_type);
  const std::size_t end_of_essence = rest.find(';');
  const std::string_view essence = trim(rest.substr(0, end_of_essence));
  const std::size_t slash = essence.find('/');
  // Both sides of the slash must be filled: "text", "/html" and "text/" are turned down, and with
  // them any charset that follows.
  if (slash == 0 || slash == std::string_view::npos || slash + 1 == essence.size())
    return std::nullopt;
  if (end_of_essence == std::string_view::npos) return std::nullopt;
  rest.remove_prefix(end_of_essence + 1);

  while (!rest.empty()) {
    while (!rest.empty() && is_http_space(rest.front())) rest.remove_prefix(1);
    // Whichever of ";" and "=" comes first tells whether this parameter has a value.
    const std::size_t name_end = rest.find_first_of(";=");
    const std::string name = lower(rest.substr(0, name_end));
    if (name_end == std::string_view::npos) return std::nullopt;
    // A parameter without a value is skipped, so "text/html; a; charset=gbk" still gives "gbk".
    if (rest[name_end] == ';') {
      rest.remove_prefix(name_end + 1);
      continue;
    }
    rest.remove_prefix(name_end + 1);
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
      rest.remove_prefix(1);
      // Inside quotes a ";" belongs to the value and a backslash takes the next character
      // literally. A missing closing quote makes the value run to the end.
      while (!rest.empty() && rest.front() != '"') {
        if (rest.front() == '\\' && rest.size() > 1) rest.remove_prefix(1);
        value += rest.front();
        rest.remove_prefix(1);
      }
      // Whatever stands between the closing quote and the next ";" is dropped.
      const std::size_t next = rest.find(';');
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    } else {
      const std::size_t next = rest.find(';');
      value = std::string(trim(rest.substr(0, next)));
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    // The first charset wins even when its value is empty; later ones are not looked at.
    if (name == "charset") return value;
  }
  return std::nullopt;
}

// The ICU converter name for a charset label; one that ICU does not know falls back to UTF-8
// when the converter is opened.
std::string converter_for_label(std::string_view label) {
  // These labels share one converter because GB18030 extends GB2312 and GBK, so text in the older
  // sets decodes the same way.
  static constexpr std::array<std::string_view, 10> kGb18030Labels = {
      "chinese",    "csgb2312", "csiso58gb231280", "gb18030", "gb2312", "gb_2312",
      "gb_2312-80", "gbk",      "iso-ir-58",       "x-gbk"};
  const std::string name = lower(trim(label));
  for (std::string_view l : kGb18030Labels)
    if (name == l) return "gb18030";
  // Only plain labels reach ICU: its converter names may also carry options or a file path.
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyz"
                                          "0123456789-_.:") == std::string::npos;
  // An empty label, as from a missing charset, also ends here as UTF-8.
  return plain ? name : "UTF-8";
}

// Every unassigned or malformed sequence becomes one U+FFFD, whatever the converter's own
// substitution character is.
void write_replacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* status) {
  // The reasons after UCNV_IRREGULAR are reset, close and clone notices, which carry no input to
  // replace.
  if (reason > UCNV_IRREGULAR) return;
  // ICU calls in with the error already set in status. It has to be cleared first, or the write
  // would do nothing and the conversion would stop at this sequence.
  static const UChar kReplacement = 0xFFFD;
  *status = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

std::u16string to_utf16(std::string_view bytes, const std::string& converter_name) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(converter_name.c_str(), &status));
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    conv.reset(ucnv_open("UTF-8", &status));
  }
  // Set before converting, so that it also applies to the fallback converter.
  ucnv_setToUCallBack(conv.get(), write_replacement, nullptr, nullptr, nullptr, &status);
  // A first guess with room to spare: 10 bytes get 36 units. If it is too small, ICU reports the
  // length needed and the conversion runs again.
  std::u16string out(bytes.size() * 2 + 16, u'\0');
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t written = ucnv_toUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()),
                                  bytes.data(), length, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    // One unit more than the text, for the terminating NUL that ICU writes.
    out.assign(static_cast<std::size_t>(written) + 1, u'\0');
    ucnv_resetToUnicode(conv.get());
    written = ucnv_toUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                            length, &status);
  }
  // Cuts off the unused room; a conversion that failed gives an empty text.
  out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(written) : 0);
  return out;
}

std::string to_utf8(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  int32_t substitutions = 0;
  // With no buffer this call only measures. Unpaired surrogates count as U+FFFD, as they do in the
  // second call.
  u_strToUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                     &substitutions, &status);
  std::string out(static_cast<std::size_t>(length), '\0');
  // Measuring leaves a buffer overflow error in status, and ICU functions return at once when
  // called with an error set.
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
                     0xFFFD, &substitutions, &status);
  return out;
}

}  // namespace

std::string decode_body_text(std::string_view body, std::string_view content_type) {
  std::string converter;
  // A byte order mark outranks the content type and is removed, so it does not show up in the
  // text: FF FE 41 00 gives "A". A body shorter than a mark simply does not match it.
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    converter = "UTF-8";
    body.remove_prefix(3);
  } else if (body.substr(0, 2) == "\xFE\xFF") {
    converter = "UTF-16BE";
    body.remove_prefix(2);
  } else if (body.substr(0, 2) == "\xFF\xFE") {
    converter = "UTF-16LE";
    body.remove_prefix(2);
  } else {
    converter = converter_for_label(charset_parameter(content_type).value_or(""));
  }
  return to_utf8(to_utf16(body, converter));
}

}  // namespace tarvo
