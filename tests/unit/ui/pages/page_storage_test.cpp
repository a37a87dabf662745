/*
 * Checks that the window's storage calls become queued requests and that their answers come back
 * to the callback. The test takes the storage thread's place: it makes a call, receives the
 * request, replies and waits on a future for the result. A request dropped without a reply, a
 * closed queue and the stopped variant must each still produce an answer, with the same text.
 */
#include "ui/pages/page_storage.h"

#include "app/storage/storage_handle.h"
#include "core/runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace tarvo::ui {
namespace {

using namespace std::chrono_literals;
using storage::StorageRequest;

// The window's requests through a real handle and runtime, with the test as the storage thread.
class PageStorageTest : public ::testing::Test {
 protected:
  PageStorageTest() {
    auto queue = make_queue<StorageRequest>(kUnbounded);
    requests.emplace(std::move(queue.second));
    // The sender ends with this constructor, leaving the handle only the initial configuration;
    // the tests use the handle for its requests.
    auto [config_tx, config_rx] = make_watch(storage::ConfigState::not_configured());
    handle.emplace(std::move(queue.first), std::move(config_rx));
    calls = page_storage_on(*runtime, *handle);
  }

  StorageRequest next_request() {
    std::optional<StorageRequest> request;
    EXPECT_EQ(requests->recv_blocking_for(5000ms, request), RecvStatus::Item);
    return std::move(*request);
  }

  // Waits because the answer may be delivered on another thread than the test's.
  template <class T>
  static T wait(std::future<T>& answer) {
    EXPECT_EQ(answer.wait_for(5s), std::future_status::ready);
    return answer.get();
  }

  // Members are destroyed in reverse order, so the calls go first and the runtime they were built
  // on goes last.
  std::unique_ptr<Runtime> runtime = std::move(Runtime::build("page-storage", 1)).value();
  std::optional<Receiver<StorageRequest>> requests;
  std::optional<storage::StorageHandle> handle;
  PageStorage calls;
};

// Holds the promise by reference, so the promise must outlive the answer. A second answer would
// make set_value throw, so this also relies on one answer per request.
template <class T>
StorageDone<T> into(std::promise<StorageAnswer<T>>& promise) {
  return [&promise](StorageAnswer<T> answer) { promise.set_value(std::move(answer)); };
}

// Sends {2, 1} and replies with {0, 3}, so an answer that merely echoed the request would be
// noticed.
TEST_F(PageStorageTest, SaveCarriesItsValuesAndBringsBackTheAnswer) {
  std::promise<StorageAnswer<storage::SaveOutcome>> promise;
  auto answer = promise.get_future();
  Settings settings;
  settings.check_interval_secs = 120;
  calls.save_settings(settings, storage::SystemSettings{2, 1}, into(promise));

  StorageRequest request = next_request();
  auto& save = std::get<StorageRequest::SaveSettings>(request.item);
  EXPECT_EQ(save.settings, settings);
  EXPECT_EQ(save.desired, (storage::SystemSettings{2, 1}));
  storage::SaveOutcome outcome;
  outcome.settings = settings;
  outcome.system = {0, 3};
  save.reply.send(outcome);

  StorageAnswer<storage::SaveOutcome> got = wait(answer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->system, (storage::SystemSettings{0, 3}));
}

// The spaces around and inside the password must survive, since trimming would change it.
TEST_F(PageStorageTest, CredentialsReachTheStorageThreadAsTyped) {
  std::promise<StorageAnswer<void>> promise;
  auto answer = promise.get_future();
  calls.save_account(storage::Credentials("2023001", SecretString(" pa ss ")), into(promise));

  StorageRequest request = next_request();
  auto& save = std::get<StorageRequest::SaveAccount>(request.item);
  EXPECT_EQ(save.credentials.account, "2023001");
  EXPECT_EQ(save.credentials.password.view(), " pa ss ");
  // An answer built from a string is a failure carrying that text, which must arrive unchanged.
  save.reply.send(StorageAnswer<void>(std::string("无法写入系统凭据库")));
  StorageAnswer<void> got = wait(answer);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "无法写入系统凭据库");
}

TEST_F(PageStorageTest, SetupWithoutAccountSendsNone) {
  std::promise<StorageAnswer<storage::SaveOutcome>> promise;
  auto answer = promise.get_future();
  calls.complete_setup(Settings{}, std::nullopt, storage::SystemSettings{2, 2}, into(promise));
  StorageRequest request = next_request();
  auto& setup = std::get<StorageRequest::CompleteSetup>(request.item);
  EXPECT_FALSE(setup.account.has_value());
  setup.reply.send(storage::SaveOutcome{});
  EXPECT_TRUE(wait(answer).ok());
}

// Dropping the request destroys its reply unsent, and the waiting callback gets the stopped text
// instead of never being called.
TEST_F(PageStorageTest, ARequestLeftUnansweredGivesTheStoppedText) {
  std::promise<StorageAnswer<storage::SetupCheck>> promise;
  auto answer = promise.get_future();
  calls.prepare_setup(into(promise));
  { StorageRequest dropped = next_request(); }
  StorageAnswer<storage::SetupCheck> got = wait(answer);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "存储线程已停止");
}

TEST_F(PageStorageTest, AClosedQueueGivesTheStoppedText) {
  // Destroying the receiver closes the queue before the call, so the request can't be queued at
  // all.
  requests.reset();
  std::promise<StorageAnswer<storage::SaveOutcome>> promise;
  auto answer = promise.get_future();
  calls.save_settings(Settings{}, storage::SystemSettings{}, into(promise));
  StorageAnswer<storage::SaveOutcome> got = wait(answer);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "存储线程已停止");
}

// The answers come during the calls themselves: the list is compared straight away, with no
// runtime or wait.
TEST(StoppedPageStorageTest, EveryRequestIsAnsweredAsStopped) {
  const PageStorage calls = stopped_page_storage();
  std::vector<std::string> errors;
  // Generic because the four calls answer with different types; only the error text is kept.
  auto keep = [&errors](const auto& answer) { errors.push_back(answer.error()); };
  calls.prepare_setup(keep);
  calls.complete_setup({}, std::nullopt, {}, keep);
  calls.save_settings({}, {}, keep);
  calls.save_account({}, keep);
  EXPECT_EQ(errors, std::vector<std::string>(4, "存储线程已停止"));
}

}  // namespace
}  // namespace tarvo::ui
