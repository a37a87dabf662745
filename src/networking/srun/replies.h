#pragma once

// Reading the portal's answers: JSONP unwrapping, the strict records and the decisions taken
// on the challenge answer and on the login answer.

#include "core/result.h"

#include <string>
#include <string_view>

namespace tarvo::srun {

inline constexpr const char* kNoJsonpCallback = "教工区网关未返回预期的 JSONP 回调";
inline constexpr const char* kUnreadableReply = "无法解析教工区网关响应";
inline constexpr const char* kNoPortalResult = "教工区网关未返回认证结果";
inline constexpr const char* kNoChallenge = "教工区网关未返回 challenge";
inline constexpr const char* kNoClientIp = "教工区网关未提供有效的客户端 IP";
inline constexpr const char* kAlreadyOnlineCode = "ip_already_online_error";

struct PortalStatus {
  std::string error;
  std::string res;
  std::string error_msg;
  // `error` when it is not empty, else `res`.
  const std::string& status_text() const { return error.empty() ? res : error; }
};

struct ChallengeResponse {
  std::string challenge;
  std::string client_ip;
  PortalStatus status;
};

struct PortalResponse {
  std::string suc_msg;
  PortalStatus status;
};

// The JSON text inside a bare object or a "callback( … )" wrapper.
Result<std::string_view> unwrap_jsonp(std::string_view text);

// Unwraps and reads the record: exactly one object, the named members strings or absent, no
// duplicate named member, other members ignored. JSON failures carry kUnreadableReply.
Result<ChallengeResponse> parse_challenge_response(std::string_view text);
Result<PortalResponse> parse_portal_response(std::string_view text);

Status check_portal_status(const PortalStatus& status);

struct Challenge {
  std::string challenge;
  std::string client_ip;  // as the portal wrote it, or the address the request sent
};

// `request_ip` is the address text the challenge request sent as `ip`.
Result<Challenge> read_challenge(const ChallengeResponse& response, std::string_view request_ip);

// True: the computer was already online; false: this request logged it in.
Result<bool> read_login_result(const PortalResponse& response);

}  // namespace tarvo::srun
