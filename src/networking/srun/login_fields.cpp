/*
 * Derives the values of a portal login from a challenge and builds the two request addresses. In
 * derive_login_values the data fixes the order: the checksum covers both the HMAC and info, so it
 * comes last. The account, client IP and AC ID given there must be the same ones put into
 * LoginFields, because the checksum covers them too. A failure while building info ends the
 * derivation before any checksum is made.
 */
#include "networking/srun/login_fields.h"

#include "core/hex.h"
#include "networking/form_urlencoded.h"
#include "networking/srun/digest.h"
#include "networking/srun/portal_base64.h"
#include "networking/srun/xencode.h"

namespace tarvo::srun {
namespace {

// Writes the text as a quoted JSON string. Bytes from 0x20 up, apart from the quote and the
// backslash, pass through unchanged, so UTF-8 is neither checked nor re-encoded.
void append_json_string(SecretString& out, std::string_view text) {
  out.append("\"");
  for (const char ch : text) {
    // char may be signed: without the cast, a UTF-8 byte such as 0xE4 would be negative, count as
    // below 0x20 and index the digit table out of range.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20) {
          const char escaped[6] = {
              '\\', 'u', '0', '0', hex::kLowerDigits[c >> 4], hex::kLowerDigits[c & 0x0F]};
          out.append(std::string_view(escaped, 6));
        } else {
          out.append(std::string_view(&ch, 1));
        }
    }
  }
  out.append("\"");
}

}  // namespace

// The exact bytes matter, since they are the input of xencode: another key order or an added space
// would change info and with it the checksum.
SecretString build_info_json(std::string_view account, std::string_view password,
                             std::string_view client_ip, std::string_view ac_id) {
  SecretString out;
  out.append("{\"username\":");
  append_json_string(out, account);
  out.append(",\"password\":");
  append_json_string(out, password);
  out.append(",\"ip\":");
  append_json_string(out, client_ip);
  out.append(",\"acid\":");
  append_json_string(out, ac_id);
  out.append(",\"enc_ver\":\"srun_bx1\"}");
  return out;
}

Result<SecretString> build_info(std::string_view account, std::string_view password,
                                std::string_view client_ip, std::string_view ac_id,
                                std::string_view challenge) {
  const auto json = build_info_json(account, password, client_ip, ac_id);
  const auto encoded = xencode(json.view(), challenge);
  auto text = srun_base64(encoded.view());
  if (!text) return std::move(text).error();
  SecretString info;
  info.append("{SRBX1}");
  info.append(text->view());
  return info;
}

SecretString build_chksum(std::string_view challenge, std::string_view account,
                          std::string_view hmd5, std::string_view ac_id, std::string_view client_ip,
                          std::string_view info) {
  // The challenge is repeated before each of the seven values. "200" and "1" are the same values
  // that login_url sends as n and type, so they have to change together.
  return sha1_hex({challenge, account, challenge, hmd5, challenge, ac_id, challenge, client_ip,
                   challenge, "200", challenge, "1", challenge, info});
}

std::string challenge_url(std::string_view portal_host, std::string_view account,
                          std::string_view user_ip) {
  std::string url = "https://";
  // The host goes in as it stands and must be a bare host name; the account and the address go
  // through the form encoder.
  url.append(portal_host);
  url.append("/cgi-bin/get_challenge?");
  form_urlencoded::append_pairs(url, {{"username", account}, {"ip", user_ip}});
  return url;
}

SecretString login_url(std::string_view portal_host, const LoginFields& fields) {
  SecretString url;
  url.append("https://");
  url.append(portal_host);
  url.append("/cgi-bin/srun_portal?");
  // Form encoding happens only here. The checksum was taken over the unencoded values, so the
  // fields must arrive unencoded.
  form_urlencoded::append_pairs(url, {{"action", "login"},
                                      {"username", fields.account},
                                      {"password", fields.password_value},
                                      {"ac_id", fields.ac_id},
                                      {"ip", fields.client_ip},
                                      {"chksum", fields.chksum},
                                      {"info", fields.info},
                                      {"n", "200"},
                                      {"type", "1"},
                                      {"os", "Windows"},
                                      {"name", "Windows"},
                                      {"double_stack", "0"}});
  return url;
}

Result<LoginValues> derive_login_values(std::string_view challenge, std::string_view account,
                                        std::string_view password, std::string_view client_ip,
                                        std::string_view ac_id) {
  // The challenge is the HMAC key and the password is the message; swapping them gives a different
  // digest.
  auto hmd5 = hmac_md5_hex(challenge, password);
  SecretString password_value;
  password_value.append("{MD5}");
  password_value.append(hmd5.view());
  auto info = build_info(account, password, client_ip, ac_id, challenge);
  if (!info) return std::move(info).error();
  // The digest enters the checksum bare, without the "{MD5}" prefix that the request carries. This
  // call reads hmd5 and info through views, so it has to come before both are moved into the
  // result.
  auto chksum = build_chksum(challenge, account, hmd5.view(), ac_id, client_ip, info->view());
  return LoginValues{std::move(hmd5), std::move(password_value), std::move(*info),
                     std::move(chksum)};
}

}  // namespace tarvo::srun
