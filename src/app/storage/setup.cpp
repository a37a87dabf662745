/*
 * Decides from the published ConfigState whether a setup may run, then stages config.bin, stores
 * or confirms the account, moves the staged file into place and publishes the settings.
 * prepare_setup changes nothing and reports what the wizard needs to know; complete_setup passes
 * the same gate again, since the state may have changed between the two requests. Publishing comes
 * after the file is placed, so a failure before that leaves the old state standing. The system
 * options follow once the setup already counts as done, and their failures go into the report
 * instead of failing the call.
 */
#include "app/storage/setup.h"

#include "app/storage/settings_file.h"
#include "app/storage/temp_entries.h"
#include "core/encoding.h"
#include "logging/log_file.h"
#include "logging/log.h"

#include <system_error>

namespace tarvo::storage {
namespace {

constexpr const char* kAlreadySetUp = "设置已经完成";
constexpr const char* kConfigChanged = "配置文件已变化，请重新打开应用";

std::string unreadable_config_text(const ConfigLoadError& e) {
  return "无法打开 config.bin：" + e.text();
}

// Whether this setup replaces a rejected file; otherwise the reply's error text.
Result<bool, std::string> setup_gate(const ConfigState& state) {
  if (state.settings()) return std::string(kAlreadySetUp);
  if (const ConfigLoadError* e = state.error()) {
    // A file that could not be read may still hold good settings, so setup is refused; with
    // another kind of error it may replace the file.
    if (e->kind == ConfigLoadError::Kind::Read) return unreadable_config_text(*e);
    return true;
  }
  return false;
}

bool is_allowed_entry(const std::filesystem::path& entry, const std::filesystem::path& exe) {
  if (entry == exe) return true;
  std::string name;
  // The conversion can throw for a name that is not valid Unicode; such an entry then counts as
  // foreign instead of ending the check.
  try {
    const std::u8string u8 = entry.filename().u8string();
    name.assign(u8.begin(), u8.end());
  } catch (const std::exception&) {
    return false;
  }
  return encoding::is_valid_utf8(name) &&
         (name == kLogFileName || name == "icon.svg" || is_own_temp_name(name));
}

// With a new account: config.bin must still be as it was when the setup began.
Status check_config_unchanged(const std::filesystem::path& path, bool resetup) {
  auto now = decode_config(path);
  if (now) {
    if (!now.value()) return {};
    return AppError::message(kAlreadySetUp).context(kConfigChanged);
  }
  if (now.error().kind == ConfigLoadError::Kind::Read)
    return AppError::message(unreadable_config_text(now.error())).context(kConfigChanged);
  // An invalid file is what a re-setup expects to find; in a first setup it means that one
  // appeared after the gate.
  if (resetup) return {};
  return AppError::message("首次设置期间出现了已有配置，请重新打开应用");
}

// Puts the prepared file in place as config.bin.
Status place_config(PreparedConfig& prepared, const std::filesystem::path& path, bool resetup) {
  if (!resetup) {
    if (auto moved = prepared.create(path); !moved)
      return std::move(moved).error().context("无法在数据目录创建 config.bin");
    return {};
  }
  Status moved;
  // Decoded again at the last moment: a file that is still invalid is replaced, one that has
  // vanished is created, and one that has become readable is kept and the setup fails.
  auto now = decode_config(path);
  if (!now && now.error().kind == ConfigLoadError::Kind::Invalid)
    moved = prepared.replace(path);
  else if (!now)
    moved = std::move(now.error().error);
  else if (!now.value())
    moved = prepared.create(path);
  else
    moved = AppError::io(IoKind::AlreadyExists, "已有可读取的配置，请重新打开应用");
  if (!moved) return std::move(moved).error().context("无法替换 config.bin");
  return {};
}

}  // namespace

bool directory_has_foreign_entries(const std::filesystem::path& dir,
                                   const std::filesystem::path& exe) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return true;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) return true;
    if (!is_allowed_entry(it->path(), exe)) return true;
  }
  // A failing increment(ec) turns the iterator into the end iterator, so the loop simply stops and
  // the error shows only here.
  return static_cast<bool>(ec);
}

Result<SetupCheck, std::string> prepare_setup(StorageContext& ctx) {
  auto resetup = setup_gate(ctx.config.borrow());
  if (!resetup) return std::move(resetup).error();
  SetupCheck check;
  check.resetup = *resetup;
  auto stored = read_credentials(ctx.system.credentials());
  if (!stored) {
    // Not fatal: skip_account_step stays false, so the account step is not skipped.
    log_message(LogLevel::Error, "无法读取系统凭据", stored.error().debug(),
                "src\\app\\storage\\setup", 58);
  } else {
    check.skip_account_step = stored->has_value();
  }
  // config.bin is not among the allowed names, so in a re-setup the rejected file itself would
  // count as foreign.
  check.directory_not_empty =
      !check.resetup && directory_has_foreign_entries(ctx.data_dir, ctx.exe_path);
  return check;
}

Result<SaveOutcome, std::string> complete_setup(StorageContext& ctx, const Settings& settings,
                                                std::optional<Credentials> account,
                                                SystemSettings desired) {
  auto gate = setup_gate(ctx.config.borrow());
  if (!gate) return std::move(gate).error();
  const bool resetup = *gate;
  const std::filesystem::path path = config_path(ctx.data_dir);

  // Staged before the credential store is touched, so a failure to write the file leaves the
  // stored account as it was.
  auto prepared = write_config_file(ctx.data_dir, settings);
  if (!prepared)
    return std::move(prepared).error().context("无法在数据目录准备 config.bin").full_form();

  if (account) {
    if (auto unchanged = check_config_unchanged(path, resetup); !unchanged)
      return unchanged.error().full_form();
    if (auto written = write_credentials(*account, ctx.system.credentials()); !written)
      return credential_error_with_context(written.error(), "无法保存校园网账号").full_form();
  } else {
    auto stored = read_credentials(ctx.system.credentials());
    if (!stored)
      return credential_error_with_context(stored.error(), "无法读取校园网账号").full_form();
    // Without a new account the setup relies on the stored one, which may have been removed since
    // prepare_setup saw it.
    if (!stored->has_value()) return std::string("系统凭据库中的账号已移除，请重新打开首次设置");
  }

  if (auto placed = place_config(*prepared, path, resetup); !placed) {
    if (account)
      return std::move(placed).error().context("校园网账号已保存，但配置文件写入失败").full_form();
    return placed.error().full_form();
  }
  account.reset();

  prepared->close();
  (void)ctx.log.send_blocking(LogCommand{LogCommand::EnableFile{}});
  // From here on setup_gate refuses another setup, and the worker accepts saves.
  ctx.config.send(ConfigState::loaded(settings));
  const char* done = resetup ? "配置已手动恢复" : "首次设置已完成";
  log_message(LogLevel::Info, done, "src\\app\\storage\\settings", 71);
  SaveOutcome outcome{SaveReport{}, settings, SystemSettings{}};
  outcome.report.push(done);
  outcome.system = apply_system_settings(ctx.system, ctx.exe_path, desired, outcome.report);
  return outcome;
}

}  // namespace tarvo::storage
