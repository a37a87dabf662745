#pragma once

#include "app/storage/credentials.h"
#include "app/storage/storage_types.h"
#include "app/storage/system_settings.h"
#include "core/result.h"
#include "settings/settings.h"

#include <functional>
#include <optional>
#include <string>

namespace tarvo {
class Runtime;
}

namespace tarvo::storage {
class StorageHandle;
}

namespace tarvo::ui {

// The storage thread's reply: the value, or the error text to show.
template <class T>
using StorageAnswer = Result<T, std::string>;
template <class T>
using StorageDone = std::function<void(StorageAnswer<T>)>;

// The storage requests of the window's pages. Each starts one request and returns at once; the
// answer comes later, on any thread, through the last argument.
struct PageStorage {
  std::function<void(StorageDone<storage::SetupCheck>)> prepare_setup;
  std::function<void(Settings, std::optional<storage::Credentials>, storage::SystemSettings,
                     StorageDone<storage::SaveOutcome>)>
      complete_setup;
  std::function<void(Settings, storage::SystemSettings, StorageDone<storage::SaveOutcome>)>
      save_settings;
  std::function<void(storage::Credentials, StorageDone<void>)> save_account;
};

// Requests answered at once as by a storage thread that has stopped, for a window that runs
// without the rest of the program.
PageStorage stopped_page_storage();

// The requests sent through `storage`, each awaited by a task of its own on `runtime`, which
// must outlive the window.
PageStorage page_storage_on(Runtime& runtime, const storage::StorageHandle& storage);

}  // namespace tarvo::ui
