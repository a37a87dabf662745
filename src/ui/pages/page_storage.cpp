/*
 * Gives the pages their storage requests as a set of functions, in two forms. page_storage_on()
 * starts a coroutine on the runtime for each request, which awaits the storage's reply and passes
 * it to the caller's done callback. stopped_page_storage() answers each request at once with the
 * text for stopped storage. Both fill the same PageStorage fields, so a page can use either in the
 * same way.
 */
#include "ui/pages/page_storage.h"

#include "app/storage/storage_handle.h"
#include "core/runtime.h"

#include <utility>

namespace tarvo::ui {

namespace {

// Each task owns its handle: the awaited request refers to it until the answer is in.

asio::awaitable<void> prepare_setup_call(storage::StorageHandle storage,
                                         StorageDone<storage::SetupCheck> done) {
  // done runs inside this coroutine, on whatever thread resumes it; no switch to the page's thread
  // is made here.
  storage::StorageReply<storage::SetupCheck> reply = co_await storage.prepare_setup();
  done(std::move(reply));
}

// The parameters are taken by value so that they live in the coroutine's frame during the wait;
// references to the caller's objects could dangle once the call has returned.
asio::awaitable<void> complete_setup_call(storage::StorageHandle storage, Settings settings,
                                          std::optional<storage::Credentials> account,
                                          storage::SystemSettings desired,
                                          StorageDone<storage::SaveOutcome> done) {
  storage::StorageReply<storage::SaveOutcome> reply =
      co_await storage.complete_setup(settings, std::move(account), desired);
  done(std::move(reply));
}

asio::awaitable<void> save_settings_call(storage::StorageHandle storage, Settings settings,
                                         storage::SystemSettings desired,
                                         StorageDone<storage::SaveOutcome> done) {
  storage::StorageReply<storage::SaveOutcome> reply =
      co_await storage.save_settings(settings, desired);
  done(std::move(reply));
}

asio::awaitable<void> save_account_call(storage::StorageHandle storage,
                                        storage::Credentials credentials, StorageDone<void> done) {
  // The credentials are moved on, so they must not be read here afterwards.
  storage::StorageReply<void> reply = co_await storage.save_account(std::move(credentials));
  done(std::move(reply));
}

}  // namespace

// done runs before the request itself returns, so a caller must set its waiting state first; set
// afterwards, it would overwrite the answer.
PageStorage stopped_page_storage() {
  // The text converts to the reply type of each request, so one lambda serves all four.
  auto stopped = [] { return std::string(storage::kStorageStopped); };
  PageStorage calls;
  calls.prepare_setup = [stopped](const StorageDone<storage::SetupCheck>& done) {
    done(stopped());
  };
  calls.complete_setup = [stopped](
                             Settings, std::optional<storage::Credentials>, storage::SystemSettings,
                             const StorageDone<storage::SaveOutcome>& done) { done(stopped()); };
  calls.save_settings = [stopped](Settings, storage::SystemSettings,
                                  const StorageDone<storage::SaveOutcome>& done) {
    done(stopped());
  };
  calls.save_account = [stopped](storage::Credentials, const StorageDone<void>& done) {
    done(stopped());
  };
  return calls;
}

// The functions keep a pointer to the runtime but their own copy of the handle: the runtime must
// outlive their last call, while the handle passed in may go earlier.
PageStorage page_storage_on(Runtime& runtime, const storage::StorageHandle& storage) {
  Runtime* rt = &runtime;
  PageStorage calls;
  // Each call copies the captured handle into its coroutine, so the function can be called again
  // while an earlier request is still waiting.
  calls.prepare_setup = [rt, storage](StorageDone<storage::SetupCheck> done) {
    (void)rt->spawn(prepare_setup_call(storage, std::move(done)));
  };
  calls.complete_setup =
      [rt, storage](Settings settings, std::optional<storage::Credentials> account,
                    storage::SystemSettings desired, StorageDone<storage::SaveOutcome> done) {
        (void)rt->spawn(
            complete_setup_call(storage, settings, std::move(account), desired, std::move(done)));
      };
  calls.save_settings = [rt, storage](Settings settings, storage::SystemSettings desired,
                                      StorageDone<storage::SaveOutcome> done) {
    (void)rt->spawn(save_settings_call(storage, settings, desired, std::move(done)));
  };
  calls.save_account = [rt, storage](storage::Credentials credentials, StorageDone<void> done) {
    (void)rt->spawn(save_account_call(storage, std::move(credentials), std::move(done)));
  };
  return calls;
}

}  // namespace tarvo::ui
