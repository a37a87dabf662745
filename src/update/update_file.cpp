/*
 * Turns downloaded bytes into a staged file beside the running program. The signature is checked
 * before the disk is touched; then come the directory, the file, its contents, the program's
 * attributes and a flush. A failing step returns at once with its own context, and the caller gets
 * the StagedUpdate only after the flush succeeded.
 */
#include "update/update_file.h"

#include "platform/file.h"

#include <span>
#include <system_error>

namespace tarvo::update {

Result<StagedUpdate> write_update_file(const std::string& bytes, const Signature& signature,
                                       const PublicKey& key, const std::filesystem::path& exe,
                                       AsyncMutex::Guard lock) {
  // A local ends with this function, while a by-value parameter may live until the caller's full
  // expression ends.
  AsyncMutex::Guard held = std::move(lock);
  if (!verify_ed25519(key, signature, bytes)) return AppError::message("Unspecified");

  std::filesystem::path dir = exe.parent_path();
  if (dir.empty()) return AppError::message("无法确定应用的安装目录");
  // For "bin/app" started in "/opt", the staging directory goes into "/opt/bin".
  if (dir.is_relative()) {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return AppError::os(ec).context("无法在安装目录创建更新临时文件");
    dir = cwd / dir;
  }
  auto staging = platform::create_temp_dir(dir, platform::kUpdateStagingPrefix);
  if (!staging) return std::move(staging).error().context("无法在安装目录创建更新临时文件");
  // Owned from here on, so that every failure below removes the directory.
  StagedUpdate staged(exe, std::move(*staging));

  auto attributes = platform::read_file_attributes(exe);
  if (!attributes) return std::move(attributes).error().context("无法读取当前程序的权限");
  auto file = platform::File::create_new(staged.update_file());
  if (!file) return std::move(file).error().context("无法创建更新文件");
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (Status s = file->write_all(std::span(data, bytes.size())); !s)
    return std::move(s).error().context("无法写入更新文件");
  if (Status s = file->apply_attributes(*attributes); !s)
    return std::move(s).error().context("无法设置更新文件权限");
  if (Status s = file->sync(); !s) return std::move(s).error().context("无法保存更新文件");
  return staged;
}

}  // namespace tarvo::update
