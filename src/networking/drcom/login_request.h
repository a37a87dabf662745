#pragma once

// The Dr.COM ePortal login request: its address, headers and form body, all fixed by the gateway.

#include "core/result.h"
#include "core/secret_string.h"
#include "settings/settings.h"

#include <array>
#include <chrono>
#include <string>
#include <string_view>

namespace tarvo::drcom {

// The three query values of the gateway's redirect, percent-decoded.
struct DormRedirect {
  std::string wlanuserip;
  std::string wlanacname;  // may be empty
  std::string wlanacip;
};

struct HeaderView {
  std::string_view name;
  std::string_view value;
};

// The headers the login request adds, in order, before the `time` header.
inline constexpr std::array<HeaderView, 4> kLoginHeaders = {{
    {"User-Agent", "Dr.COM HTTP CLIENT"},
    {"Accept-Language", "zh-CN"},
    {"Connection", "Close"},
    {"Content-Type", "application/x-www-form-urlencoded"},
}};
inline constexpr std::string_view kTimeHeader = "time";

inline constexpr const char* kClockBeforeEpoch = "系统时间早于 Unix 纪元";

// ",0,", ",b,", ",1," or ",a,": the account prefix for the device type and mode.
std::string_view account_prefix(DeviceType device, DormAuthMode mode);

// "http://<gateway>:801/eportal/?c=ACSetting&a=Login&jsVersion=3.0&wlanuserip=…&wlanacname=…&
// wlanacip=…". A gateway that does not form a valid URL stops the program.
std::string login_url(std::string_view gateway, const DormRedirect& redirect);

// DDDDD=<prefix><account>&upass=<password>&0MKKey=0123456789&ver=1.3.5.201712141.P.W.A
SecretString login_body(std::string_view account, std::string_view password, DeviceType device,
                        DormAuthMode mode);

// Whole seconds since 1970-01-01 00:00:00 UTC in plain decimal; a clock before that fails.
Result<std::string> time_header_value(std::chrono::system_clock::time_point now);

}  // namespace tarvo::drcom
