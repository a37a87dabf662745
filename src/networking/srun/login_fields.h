#pragma once

// The values of the staff-zone login request derived from the challenge, and the two request
// addresses. Everything that carries the password or a value derived from it is a SecretString.

#include "core/result.h"
#include "core/secret_string.h"

#include <string>
#include <string_view>

namespace tarvo::srun {

// {"username":…,"password":…,"ip":…,"acid":…,"enc_ver":"srun_bx1"}, no spaces.
SecretString build_info_json(std::string_view account, std::string_view password,
                             std::string_view client_ip, std::string_view ac_id);

// "{SRBX1}" + portal Base64 of XEncode(info JSON, challenge). Fails only on a bad alphabet.
Result<SecretString> build_info(std::string_view account, std::string_view password,
                                std::string_view client_ip, std::string_view ac_id,
                                std::string_view challenge);

// SHA-1 over challenge+account, challenge+hmd5, challenge+AC ID, challenge+client IP,
// challenge+"200", challenge+"1", challenge+info.
SecretString build_chksum(std::string_view challenge, std::string_view account,
                          std::string_view hmd5, std::string_view ac_id, std::string_view client_ip,
                          std::string_view info);

// "https://" + host + "/cgi-bin/get_challenge?username=…&ip=…".
std::string challenge_url(std::string_view portal_host, std::string_view account,
                          std::string_view user_ip);

struct LoginFields {
  std::string_view account;
  std::string_view password_value;  // "{MD5}" + hmd5
  std::string_view ac_id;
  std::string_view client_ip;
  std::string_view chksum;
  std::string_view info;
};

// "https://" + host + "/cgi-bin/srun_portal?" + the twelve login pairs in their order.
SecretString login_url(std::string_view portal_host, const LoginFields& fields);

// What one login sends, derived from the challenge in the order hmd5, info, chksum.
struct LoginValues {
  SecretString hmd5;
  SecretString password_value;
  SecretString info;
  SecretString chksum;
};

Result<LoginValues> derive_login_values(std::string_view challenge, std::string_view account,
                                        std::string_view password, std::string_view client_ip,
                                        std::string_view ac_id);

}  // namespace tarvo::srun
