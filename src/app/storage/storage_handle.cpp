/*
 * Turns each call into a message on the storage thread's queue and a coroutine that waits for the
 * matching one-shot reply. The sending half travels inside the request and the receiving half
 * stays with the caller. A refused send and a reply that never comes both end as kStorageStopped,
 * so callers handle one kind of error text. The coroutines use the handle's own queue sender, so
 * the handle must outlive them.
 */
#include "app/storage/storage_handle.h"

namespace tarvo::storage {
namespace {

template <class T>
StorageReply<T> flatten(std::optional<StorageReply<T>> reply) {
  if (!reply) return std::string(kStorageStopped);
  return std::move(*reply);
}

// ReadSystemSettings replies with a plain value that has no error case, as unreadable parts are
// encoded in it; the only error added here is the stopped thread.
StorageReply<SystemSettings> flatten(std::optional<SystemSettings> reply) {
  if (!reply) return std::string(kStorageStopped);
  return *reply;
}

}  // namespace

// Being private, this template is used only by the members below, so its definition can stay out
// of the header.
template <class T>
asio::awaitable<StorageReply<T>> StorageHandle::call(StorageRequest message,
                                                     OneshotReceiver<StorageReply<T>> reply) {
  if (requests_.try_send(std::move(message)) != SendStatus::Sent)
    co_return std::string(kStorageStopped);
  co_return flatten(co_await reply.get());
}

asio::awaitable<StorageReply<SetupCheck>> StorageHandle::prepare_setup() {
  auto [tx, rx] = make_oneshot<StorageReply<SetupCheck>>();
  StorageRequest message{StorageRequest::PrepareSetup{std::move(tx)}};
  co_return co_await call<SetupCheck>(std::move(message), std::move(rx));
}

asio::awaitable<StorageReply<SystemSettings>> StorageHandle::read_system_settings() {
  auto [tx, rx] = make_oneshot<SystemSettings>();
  StorageRequest message{StorageRequest::ReadSystemSettings{std::move(tx)}};
  // Does by hand what call does, because this reply channel carries SystemSettings and not a
  // StorageReply.
  if (requests_.try_send(std::move(message)) != SendStatus::Sent)
    co_return std::string(kStorageStopped);
  co_return flatten(co_await rx.get());
}

asio::awaitable<StorageReply<SaveOutcome>> StorageHandle::complete_setup(
    Settings settings, std::optional<Credentials> account, SystemSettings desired) {
  auto [tx, rx] = make_oneshot<StorageReply<SaveOutcome>>();
  StorageRequest message{
      StorageRequest::CompleteSetup{settings, std::move(account), desired, std::move(tx)}};
  co_return co_await call<SaveOutcome>(std::move(message), std::move(rx));
}

asio::awaitable<StorageReply<SaveOutcome>> StorageHandle::save_settings(Settings settings,
                                                                        SystemSettings desired) {
  auto [tx, rx] = make_oneshot<StorageReply<SaveOutcome>>();
  StorageRequest message{StorageRequest::SaveSettings{settings, desired, std::move(tx)}};
  co_return co_await call<SaveOutcome>(std::move(message), std::move(rx));
}

asio::awaitable<StorageReply<void>> StorageHandle::save_account(Credentials credentials) {
  auto [tx, rx] = make_oneshot<StorageReply<void>>();
  // Built as a named value: temporaries inside a co_await expression are not safe with GCC 12.
  StorageRequest message{StorageRequest::SaveAccount{std::move(credentials), std::move(tx)}};
  co_return co_await call<void>(std::move(message), std::move(rx));
}

// Not a coroutine and without a reply: the instance comes back through the exit channel of
// StorageThreadState.
void StorageHandle::shutdown(PrimaryInstance instance) {
  StorageRequest message{StorageRequest::Shutdown{std::move(instance)}};
  (void)requests_.try_send(std::move(message));
}

}  // namespace tarvo::storage
