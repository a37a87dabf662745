#pragma once

#include "app/primary_instance.h"
#include "app/storage/credentials.h"
#include "app/storage/storage_types.h"
#include "app/storage/system_settings.h"
#include "core/oneshot.h"
#include "settings/settings.h"

#include <optional>
#include <string>
#include <variant>

namespace tarvo::storage {

// An error reply is the text the window shows: an error's full chain or a fixed text.
template <class T>
using StorageReply = Result<T, std::string>;

// One message to the storage thread; each but Shutdown carries where its reply goes.
struct StorageRequest {
  struct PrepareSetup {
    OneshotSender<StorageReply<SetupCheck>> reply;
  };
  struct ReadSystemSettings {
    OneshotSender<SystemSettings> reply;
  };
  struct CompleteSetup {
    Settings settings;
    std::optional<Credentials> account;  // absent: keep the stored one
    SystemSettings desired;
    OneshotSender<StorageReply<SaveOutcome>> reply;
  };
  struct SaveSettings {
    Settings settings;
    SystemSettings desired;
    OneshotSender<StorageReply<SaveOutcome>> reply;
  };
  struct SaveAccount {
    Credentials credentials;
    OneshotSender<StorageReply<void>> reply;
  };
  struct Shutdown {
    PrimaryInstance instance;
  };

  std::variant<PrepareSetup, ReadSystemSettings, CompleteSetup, SaveSettings, SaveAccount, Shutdown>
      item;
};

}  // namespace tarvo::storage
