/*
 * Turns the portal's reply text into records and decides what they mean. Each parse function
 * passes a table of member names and target strings; the text is unwrapped, and the JSON reader
 * then drives the callbacks of RecordReader, which moves matching strings straight into the
 * record. The decision functions work on the finished records, where an empty string stands for a
 * member that was absent or empty.
 */
#include "networking/srun/replies.h"

#include "networking/ip_address_text.h"
#include "networking/json_reader.h"
#include "networking/unicode_text.h"

#include <array>

namespace tarvo::srun {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// `target` points into the record being filled, which must outlive the reading. `seen` is set by
// the key, before its value arrives.
struct Member {
  std::string_view name;
  std::string* target;
  bool seen = false;
};

// Reads the string members of one record from a SAX stream, so that duplicates and members of
// the wrong type are seen (a DOM parse would keep the last duplicate silently).
template <std::size_t N>
class RecordReader final : public JsonReader {
 public:
  RecordReader(std::string_view record, std::array<Member, N> members)
      : record_(record), members_(members) {}

  bool null() override { return value("null"); }
  bool boolean(bool) override { return value("boolean"); }
  bool number_integer(number_integer_t) override { return value("integer"); }
  bool number_unsigned(number_unsigned_t) override { return value("integer"); }
  bool number_float(number_float_t, const string_t&) override { return value("floating point"); }
  bool binary(binary_t&) override { return value("binary"); }
  bool string(string_t& s) override {
    // Clearing current_ afterwards marks the member as done. Strings of unknown or nested members
    // fall through to value(), which ignores them, while a string in place of the record is
    // refused there.
    if (depth_ == 1 && current_ != nullptr) {
      *current_->target = std::move(s);
      current_ = nullptr;
      return true;
    }
    return value("string");
  }
  bool start_object(std::size_t) override {
    // The record's own opening brace skips value(), which refuses anything at depth 0.
    if (depth_ == 0) {
      ++depth_;
      return true;
    }
    // Checked before the depth grows, so that an object given for a named member is still seen at
    // depth 1 and refused.
    if (!value("map")) return false;
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (!value("sequence")) return false;
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Names inside nested objects do not count: in {"x":{"res":"a"}} the inner `res` comes at
    // depth 2 and leaves the record's own `res` alone.
    if (depth_ != 1) return true;
    current_ = nullptr;
    for (auto& m : members_) {
      if (m.name != k) continue;
      if (m.seen) return fail("duplicate field `" + k + "`");
      m.seen = true;
      current_ = &m;
    }
    return true;
  }

 private:
  // A value that is not a string of a named member: fine inside an ignored member, an error
  // as a named member or in place of the record itself.
  bool value(const char* kind) {
    if (depth_ == 0) {
      return fail(std::string("invalid type: ") + kind + ", expected struct " +
                  std::string(record_));
    }
    if (depth_ == 1 && current_ != nullptr) {
      return fail(std::string("invalid type: ") + kind + ", expected a string for field `" +
                  std::string(current_->name) + "`");
    }
    return true;
  }
  std::string_view record_;
  std::array<Member, N> members_;
  // The named member whose value comes next, or null when the value is to be ignored. It points
  // into members_, so the reader must not be copied or moved during a reading.
  Member* current_ = nullptr;
  // Objects and arrays now open: 0 before the record, 1 directly inside it, more within an ignored
  // member.
  int depth_ = 0;
};

template <std::size_t N>
Status read_record(std::string_view text, std::string_view record, std::array<Member, N> members) {
  auto json = unwrap_jsonp(text);
  if (!json) return std::move(json).error();
  RecordReader<N> reader(record, members);
  auto read = read_json(json.value(), reader);
  // Only failures of the JSON reading get this context; a missing callback has already returned
  // with its own message.
  if (!read) return std::move(read).error().context(kUnreadableReply);
  return {};
}

}  // namespace

Result<std::string_view> unwrap_jsonp(std::string_view text) {
  text = unicode_text::trim_white_space(text);
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  // Trimmed again because a byte order mark is not white space: it stops the first trim, and white
  // space may follow it.
  text = unicode_text::trim_white_space(text);
  // A bare object is returned with whatever follows it; semicolons are removed only from the
  // wrapped form.
  if (text.starts_with('{')) return text;
  while (text.ends_with(';')) text.remove_suffix(1);
  // In "callback({}) ;" the space left after removing the semicolon would hide the closing bracket
  // from the test below.
  text = unicode_text::trim_end_white_space(text);
  constexpr std::string_view kCallback = "callback";
  if (text.starts_with(kCallback)) {
    text = unicode_text::trim_start_white_space(text.substr(kCallback.size()));
    // The size test comes first because front() and back() need a non-empty text.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
      return text.substr(1, text.size() - 2);
    }
  }
  return AppError::message(kNoJsonpCallback);
}

Result<ChallengeResponse> parse_challenge_response(std::string_view text) {
  ChallengeResponse r;
  // The table points into `r`, which is returned only when the whole reading succeeded, so a
  // half-filled record never reaches the caller.
  auto read = read_record<5>(text, "ChallengeResponse",
                             {{{"challenge", &r.challenge},
                               {"client_ip", &r.client_ip},
                               {"error", &r.status.error},
                               {"res", &r.status.res},
                               {"error_msg", &r.status.error_msg}}});
  if (!read) return std::move(read).error();
  return r;
}

Result<PortalResponse> parse_portal_response(std::string_view text) {
  PortalResponse r;
  auto read = read_record<4>(text, "PortalResponse",
                             {{{"suc_msg", &r.suc_msg},
                               {"error", &r.status.error},
                               {"res", &r.status.res},
                               {"error_msg", &r.status.error_msg}}});
  if (!read) return std::move(read).error();
  return r;
}

// Only the exact code "ok" passes. With an empty `error` and `res` "ok" the code is "ok"; with
// `error` "E1" and `res` "ok" it is "E1", a failure.
Status check_portal_status(const PortalStatus& status) {
  const auto& code = status.status_text();
  if (code == "ok") return {};
  if (code.empty()) return AppError::message(kNoPortalResult);
  if (status.error_msg.empty()) return AppError::message(code);
  return AppError::message(code + "（" + status.error_msg + "）");
}

Result<Challenge> read_challenge(const ChallengeResponse& response, std::string_view request_ip) {
  // A challenge reply may come without a status, which check_portal_status would refuse, so it is
  // judged only when one of the two fields holds something.
  if (!response.status.error.empty() || !response.status.res.empty()) {
    auto status = check_portal_status(response.status);
    if (!status) return std::move(status).error();
  }
  if (response.challenge.empty()) return AppError::message(kNoChallenge);
  // The portal's own address wins over the one sent. Whichever is used must parse as an address,
  // but its text is kept as written.
  std::string client_ip = response.client_ip.empty() ? std::string(request_ip) : response.client_ip;
  if (!parse_ip_address(client_ip)) return AppError::message(kNoClientIp);
  return Challenge{response.challenge, std::move(client_ip)};
}

Result<bool> read_login_result(const PortalResponse& response) {
  // Tested before the status check, which would turn this code into an error.
  if (response.status.status_text() == kAlreadyOnlineCode) return true;
  auto status = check_portal_status(response.status);
  if (!status) return std::move(status).error();
  // A reply with a passing status can still name the code in `suc_msg`, and that also counts as
  // already online.
  return response.suc_msg == kAlreadyOnlineCode;
}

}  // namespace tarvo::srun
