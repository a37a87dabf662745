#pragma once

// The download of a found release: its signature, then the executable (resumed in ranges where
// the server allows, else whole), then the check and the staging on the blocking pool.

#include "core/result.h"
#include "update/release_feed.h"
#include "update/staged_update.h"
#include "update/update_service.h"
#include "update/update_status.h"

#include <asio/awaitable.hpp>

#include <memory>

namespace tarvo::update {

inline constexpr std::size_t kSignatureLength = 64;
inline constexpr std::uint64_t kMaxUpdateFile = 256ull * 1024 * 1024;
inline constexpr const char* kDownloadRunning = "更新下载正在进行";
inline constexpr const char* kNoPublicKey = "此版本未内置更新签名公钥，无法验证更新";
inline constexpr const char* kSignatureUnavailable = "无法下载更新签名";
inline constexpr const char* kBadSignatureLength = "更新签名长度无效";
inline constexpr const char* kFileUnavailable = "无法下载更新文件";
inline constexpr const char* kInvalidFileResponse = "更新文件响应无效";

// Fails at once with kDownloadRunning while another download (or its staging) holds the lock,
// and before any request without a public key. Progress and Verifying go to `controller`.
asio::awaitable<Result<StagedUpdate>> download_update(AvailableUpdate release,
                                                      std::shared_ptr<UpdateController> controller,
                                                      std::shared_ptr<UpdateService> service);

}  // namespace tarvo::update
