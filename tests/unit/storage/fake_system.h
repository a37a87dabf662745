#pragma once

#include "app/storage/system_settings.h"
#include "platform/ncsi_policy.h"

#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarvo::storage::test {

// The credential store as a byte buffer, with failures on request.
class MemoryCredentialBackend final : public CredentialBackend {
 public:
  std::optional<std::vector<std::uint8_t>> blob;
  std::optional<platform::CredentialStoreError> fail_with;
  int writes = 0;
  // Run inside a read or a write, to change the world at that moment.
  std::function<void()> on_read;
  std::function<void()> on_write;

  Result<bool, platform::CredentialStoreError> read_blob(
      const platform::CredentialBlobSink& sink, const platform::PromptNotice& /*asking*/) override {
    std::lock_guard lock(mutex_);
    if (on_read) on_read();
    if (fail_with) return *fail_with;
    if (!blob) return false;
    sink(*blob);
    return true;
  }
  Result<void, platform::CredentialStoreError> write_blob(
      std::span<const std::uint8_t> b) override {
    std::lock_guard lock(mutex_);
    if (fail_with) return *fail_with;
    blob.emplace(b.begin(), b.end());
    ++writes;
    if (on_write) on_write();
    return {};
  }

 private:
  std::mutex mutex_;
};

// A logon-task store in memory that records what was done to it.
struct FakeLogonTasks {
  struct Task {
    bool enabled = true;
    std::filesystem::path exe;
    bool readable = true;  // false: reading the action fails like a task with two actions
  };
  std::optional<Task> task;
  bool connect_fails = false;
  bool find_fails = false;
  bool register_fails = false;
  std::vector<std::string> calls;
};

class FakeScheduler final : public platform::LogonTaskScheduler {
 public:
  explicit FakeScheduler(FakeLogonTasks& s) : s_(s) {}

  class FakeTask final : public platform::LogonTask {
   public:
    explicit FakeTask(FakeLogonTasks& s) : s_(s) {}
    Result<bool> enabled() override { return s_.task->enabled; }
    Status set_enabled(bool on) override {
      s_.calls.push_back(on ? "enable" : "disable");
      s_.task->enabled = on;
      return {};
    }
    Result<std::filesystem::path> action_path() override {
      if (!s_.task->readable)
        return AppError::source("登录启动任务必须有且只有一个可执行操作", {}, IoKind::Other,
                                EINVAL);
      return s_.task->exe;
    }

   private:
    FakeLogonTasks& s_;
  };

  Result<std::unique_ptr<platform::LogonTask>> find_task() override {
    if (s_.find_fails) return AppError::os(EIO);
    if (!s_.task) return std::unique_ptr<platform::LogonTask>();
    return std::unique_ptr<platform::LogonTask>(new FakeTask(s_));
  }
  Status register_task(const std::filesystem::path& exe, bool replace) override {
    s_.calls.push_back(replace ? "register F=6" : "register F=2");
    if (s_.register_fails) return AppError::os(EACCES);
    s_.task = FakeLogonTasks::Task{true, exe, true};
    return {};
  }

 private:
  FakeLogonTasks& s_;
};

// The policy value and the elevated change as scripted by a test.
struct FakeNcsi {
  std::optional<bool> value = false;  // nothing: reading fails
  // What the elevated run does: nothing (success), or fails with this text.
  std::optional<std::string> run_error;
  bool run_changes_value = true;
  // Someone else sets the value right after the first read.
  std::optional<bool> changed_after_first_read;
  std::vector<std::string> calls;
  int reads = 0;
};

class FakeSystem final : public SystemAccess {
 public:
  MemoryCredentialBackend store;
  FakeLogonTasks tasks;
  FakeNcsi ncsi;

  CredentialBackend& credentials() override { return store; }
  Result<std::unique_ptr<platform::LogonTaskScheduler>> connect_logon_tasks() override {
    tasks.calls.push_back("connect");
    if (tasks.connect_fails) return AppError::os(ECONNREFUSED);
    return std::unique_ptr<platform::LogonTaskScheduler>(new FakeScheduler(tasks));
  }
  Result<bool> read_ncsi_policy() override {
    ++ncsi.reads;
    if (!ncsi.value) return AppError::os(EACCES);
    const bool v = *ncsi.value;
    if (ncsi.reads == 1 && ncsi.changed_after_first_read)
      ncsi.value = ncsi.changed_after_first_read;
    return v;
  }
  Status run_elevated_ncsi_change(bool disable) override {
    ncsi.calls.push_back(platform::ncsi_reg_parameters(disable));
    if (ncsi.run_error) return AppError::message(*ncsi.run_error);
    if (ncsi.run_changes_value) ncsi.value = disable;
    return {};
  }
};

}  // namespace tarvo::storage::test
