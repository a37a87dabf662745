#pragma once

// Reading the gateway's answer page to the login request.

#include "core/result.h"

#include <string_view>

namespace tarvo::drcom {

inline constexpr const char* kLoginRejected = "宿舍区网关拒绝了登录，请核对校园网账号和密码";
inline constexpr const char* kLoginUnrecognised = "宿舍区网关未返回可识别的登录结果";

// The decision on a 200 answer's text: the page marker first (3 succeeds, 2 is a rejection,
// any other number unrecognised), then the plain "login succeed." text, then the success body.
Status read_login_reply(std::string_view text);

}  // namespace tarvo::drcom
