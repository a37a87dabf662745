/*
 * Runs fetch_latest_release against the fake server and judges it by its result and by the
 * requests the server recorded. Scripts installed on the server replace its normal answers with
 * error statuses, cut or silent replies and redirects. Request counts show which failures are
 * retried: up to three retries follow the first attempt, so a lasting transient failure costs four
 * requests. Settings in env_ must be changed before the first query() of a test, or after service_
 * is reset.
 */
#include "release_fixture.h"
#include "update/release_query.h"

namespace tarvo::update::test {
namespace {

using fakes::FakeReleaseServer;
using fakes::FakeReply;
using std::chrono::milliseconds;

class ReleaseQuery : public ReleaseFixture {
 protected:
  Result<std::optional<AvailableUpdate>> query() {
    auto svc = service();
    // Blocks the test thread until the coroutine finishes. The service travels as a parameter,
    // which the coroutine frame keeps, so the coroutine does not rely on captures in the closure
    // object.
    return runtime_->block_on([](std::shared_ptr<UpdateService> s)
                                  -> asio::awaitable<Result<std::optional<AvailableUpdate>>> {
      Result<std::optional<AvailableUpdate>> r =
          co_await fetch_latest_release(s->client(), s->env());
      co_return r;
    }(svc));
  }

  // Counts since the server started, so tests with several queries take the count beforehand and
  // compare the difference.
  std::size_t feed_requests() const {
    return server_.requests(FakeReleaseServer::kFeedPath).size();
  }

  // The feed answers with these statuses in turn, then with the release.
  void feed_statuses(std::vector<int> statuses) {
    // Requests made before the script was installed are subtracted. With {408, 500} installed
    // after 4 requests, the request with earlier = 4 gets 408, the one with 5 gets 500, and the
    // one with 6 falls through to the published release.
    const std::size_t base = feed_requests();
    server_.set_script([statuses, base](const fakes::RecordedRequest& r,
                                        std::size_t earlier) -> std::optional<FakeReply> {
      // The target is checked first, so other paths keep their normal answers. The captures are
      // copies because the script outlives this call.
      if (r.target != FakeReleaseServer::kFeedPath || earlier - base >= statuses.size())
        return std::nullopt;
      return FakeReply::response(statuses[earlier - base], {}, "");
    });
  }
};

TEST_P(ReleaseQuery, ANewerReleaseIsFoundWithTheAddressesOfItsAssets) {
  publish(file_of("new"));
  auto r = query();
  ASSERT_TRUE(r) << r.error().full_form();
  ASSERT_TRUE(*r);
  EXPECT_EQ(**r, release());
  const auto seen = server_.requests(FakeReleaseServer::kFeedPath);
  // A success on the first attempt must not cause a second request.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].request.header("Accept"), "application/json");
  EXPECT_EQ(seen[0].request.header("User-Agent"), "Dessa Service");
  EXPECT_EQ(seen[0].request.header("Host"), FakeReleaseServer::kHost);
}

TEST_P(ReleaseQuery, SameOrOlderVersionsGiveNothing) {
  for (const char* tag : {"v0.0.8", "0.0.8+build.7", "0.0.7"}) {
    // The empty asset list would be an error for a newer release; here it must not matter.
    server_.set_feed(std::string(R"({"tag_name":")") + tag + R"(","assets":[]})");
    auto r = query();
    ASSERT_TRUE(r) << tag << ": " << r.error().full_form();
    EXPECT_FALSE(*r) << tag;
  }
}

TEST_P(ReleaseQuery, AReleaseWithoutThisPlatformsAssetsFails) {
  server_.set_feed(R"({"tag_name":"v0.0.9","assets":[{"name":")" + asset() +
                   R"(","browser_download_url":"https://x/y"}]})");
  auto r = query();
  ASSERT_FALSE(r);
  // The executable is listed but its .sig is not, so the complaint is about the signature. With
  // the empty list further down, the missing executable is named instead.
  EXPECT_EQ(r.error().full_form(), "发行版本缺少当前平台更新文件的签名");
  server_.set_feed(R"({"tag_name":"v0.0.9","assets":[]})");
  r = query();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_form(), "发行版本缺少当前平台的更新文件");
}

TEST_P(ReleaseQuery, ServerErrorsAreRetriedThreeTimesAfterTheStandardWaits) {
  // Puts back the real waits that SetUp shortened; it has to happen before query() builds the
  // service.
  env_.transfer.retry_waits = TransferSettings{}.retry_waits;
  publish(file_of("new"));
  feed_statuses({503, 503, 503});
  auto r = query();
  ASSERT_TRUE(r) << r.error().full_form();
  const auto seen = server_.requests(FakeReleaseServer::kFeedPath);
  ASSERT_EQ(seen.size(), 4u);
  const milliseconds waits[] = {milliseconds(500), milliseconds(1000), milliseconds(2000)};
  for (std::size_t i = 0; i < 3; ++i) {
    // Each gap must last at least its wait and less than one second more, so the first lies in 500
    // to 1499 ms. The margin absorbs the time of the request itself and scheduling delays.
    const auto gap = std::chrono::duration_cast<milliseconds>(seen[i + 1].at - seen[i].at);
    EXPECT_GE(gap, waits[i]) << i;
    EXPECT_LT(gap, waits[i] + milliseconds(1000)) << i;
  }
}

TEST_P(ReleaseQuery, StatusAnswersDecideWhetherToTryAgain) {
  struct Case {
    std::vector<int> statuses;
    std::size_t requests;
    const char* error;  // nullptr: the release is found
  };
  // The number of requests is the number of retried statuses plus the final answer: {408, 500}
  // makes 3, the last one finding the release. Four 503 answers use up all attempts, and the last
  // status is reported. 404, 401 and 304 end the query at once.
  const Case cases[] = {
      {{503, 503, 503, 503},
       4,
       "无法获取最新发行信息: HTTP status server error (503 Service Unavailable)"},
      {{429}, 2, nullptr},
      {{408, 500}, 3, nullptr},
      {{404}, 1, "无法获取最新发行信息: HTTP status client error (404 Not Found)"},
      {{401}, 1, "无法获取最新发行信息: HTTP status client error (401 Unauthorized)"},
      {{304}, 1, "无法获取最新发行信息: 服务器返回 HTTP 304 Not Modified"},
  };
  publish(file_of("new"));
  for (const auto& c : cases) {
    const std::size_t before = feed_requests();
    // Replaces the script of the previous case and takes a new base, so cases do not disturb one
    // another.
    feed_statuses(c.statuses);
    auto r = query();
    EXPECT_EQ(feed_requests() - before, c.requests) << c.statuses.front();
    if (c.error) {
      ASSERT_FALSE(r) << c.statuses.front();
      EXPECT_EQ(r.error().full_form(), c.error);
    } else {
      EXPECT_TRUE(r && *r) << c.statuses.front();
    }
  }
  // 204: an empty document.
  server_.set_script([](const fakes::RecordedRequest&, std::size_t) -> std::optional<FakeReply> {
    return FakeReply::response(204, {}, "");
  });
  auto r = query();
  ASSERT_FALSE(r);
  // 204 counts as a successful answer, so the failure arises in parsing the empty body and carries
  // the parse headline, not the fetch one.
  EXPECT_EQ(r.error().chain().at(0), "无法解析发行信息");
}

TEST_P(ReleaseQuery, TheFeedIsLimitedToOneMebibyte) {
  // The tag equals the installed version, so a document that is read completely gives success
  // without an update.
  const std::string head = R"({"tag_name":"v0.0.8","assets":[],"pad":")";
  // The padding leaves room for the head and the two closing characters, which makes exactly
  // 1048576 bytes.
  const std::string fits = head + std::string(1048576 - head.size() - 2, 'x') + "\"}";
  ASSERT_EQ(fits.size(), 1048576u);
  server_.set_feed(fits);
  auto ok = query();
  ASSERT_TRUE(ok) << ok.error().full_form();

  // White space after the document is valid, so the one extra byte can fail by size alone.
  server_.set_feed(fits + " ");
  std::size_t before = feed_requests();
  auto announced = query();
  ASSERT_FALSE(announced);
  EXPECT_EQ(announced.error().full_form(), "无法获取最新发行信息: 响应内容过大");
  // Exceeding the limit is final; a retry would fetch the same oversized body.
  EXPECT_EQ(feed_requests() - before, 1u);

  server_.set_script([&](const fakes::RecordedRequest&, std::size_t) -> std::optional<FakeReply> {
    // A chunked reply has no Content-Length, so the limit has to take effect while the body is
    // being read.
    return FakeReleaseServer::chunked(200, {}, fits + " ");
  });
  before = feed_requests();
  auto grown = query();
  ASSERT_FALSE(grown);
  EXPECT_EQ(grown.error().full_form(), "无法获取最新发行信息: 响应内容过大");
  EXPECT_EQ(feed_requests() - before, 1u);
}

TEST_P(ReleaseQuery, ABodyCutShortIsTruncatedAndRetried) {
  publish(file_of("new"));
  server_.set_script([&](const fakes::RecordedRequest& r, std::size_t) -> std::optional<FakeReply> {
    if (r.target != FakeReleaseServer::kFeedPath) return std::nullopt;
    // The reply promises 100 bytes and breaks off after 10. The cut must be noticed before
    // parsing, otherwise the error would be about an unreadable document.
    return FakeReleaseServer::cut_after(FakeReply::response(200, {}, std::string(100, ' ')), 10);
  });
  auto r = query();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().full_form(), "无法获取最新发行信息: 传输提前结束");
  EXPECT_EQ(feed_requests(), 4u);
}

TEST_P(ReleaseQuery, AStalledServerTimesOutOnEveryAttempt) {
  // Four attempts of 300 ms and waits of 50, 100 and 200 ms make about 1.55 s in all.
  env_.transfer.small_timeout = milliseconds(300);
  server_.set_script([](const fakes::RecordedRequest&, std::size_t) -> std::optional<FakeReply> {
    return FakeReply::silent();
  });
  auto r = query();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().chain().at(0), "无法获取最新发行信息");
  ASSERT_TRUE(http_failure(r.error()));
  EXPECT_EQ(http_failure(r.error())->kind, HttpErrorKind::Timeout);
  EXPECT_EQ(feed_requests(), 4u);
}

TEST_P(ReleaseQuery, RedirectsAreFollowedOverHttpsOnly) {
  publish(file_of("new"));
  env_.feed_url = FakeReleaseServer::url(std::string("/r/2") + FakeReleaseServer::kFeedPath);
  auto two = query();
  ASSERT_TRUE(two && *two) << (two ? "" : two.error().full_form());
  // The Accept header has to survive the redirects and reach the final address.
  EXPECT_EQ(server_.requests(FakeReleaseServer::kFeedPath).at(0).request.header("Accept"),
            "application/json");

  // Without the reset, query() would reuse the service built for the previous address.
  service_.reset();
  env_.feed_url = FakeReleaseServer::url(std::string("/r/6") + FakeReleaseServer::kFeedPath);
  const std::size_t before = server_.request_count();
  auto six = query();
  ASSERT_FALSE(six);
  EXPECT_EQ(six.error().chain().at(0), "无法获取最新发行信息");
  // The redirect failure is not retried, or the count below would be a multiple of six.
  EXPECT_EQ(http_failure(six.error())->kind, HttpErrorKind::Redirect);
  EXPECT_EQ(server_.request_count() - before, 6u);  // one attempt: the original and 5 hops

  // A plain HTTP server that should never be reached: the redirect is refused for its scheme
  // before a connection is opened, and it is not tried again.
  fakes::FakeHttpServer plain;
  const std::string http_url = "http://127.0.0.1:" + std::to_string(plain.port()) + "/feed";
  server_.set_script([&](const fakes::RecordedRequest& r, std::size_t) -> std::optional<FakeReply> {
    if (r.target != "/to-http") return std::nullopt;
    return FakeReply::response(302, {{"Location", http_url}}, "");
  });
  service_.reset();
  env_.feed_url = FakeReleaseServer::url("/to-http");
  auto downgraded = query();
  ASSERT_FALSE(downgraded);
  EXPECT_EQ(http_failure(downgraded.error())->kind, HttpErrorKind::Scheme);
  EXPECT_EQ(server_.requests("/to-http").size(), 1u);
  EXPECT_EQ(plain.connections(), 0u);
}

// Both names run on any host because the asset name comes from the parameter, not from the
// platform.
INSTANTIATE_TEST_SUITE_P(Assets, ReleaseQuery, ::testing::Values(kLinuxAsset, kWindowsAsset));

}  // namespace
}  // namespace tarvo::update::test
