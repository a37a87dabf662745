/*
 * Runs download_update against a fake release server and checks the requests it sent, the bytes it
 * staged and the progress it reported. A test publishes a file with its signature, may script
 * replies by how many requests for the file came earlier, and then blocks on the download. The
 * client first probes with bytes=0-0; a usable answer leads to ranges guarded by If-Range, an
 * unusable one to a request without Range. Request counts and held bytes carry over from one
 * download to the next within a test.
 */
#include "release_fixture.h"
#include "update/download.h"

namespace tarvo::update::test {
namespace {

using fakes::FakeReleaseServer;
using fakes::FakeReply;
using fakes::RecordedRequest;
using std::chrono::milliseconds;

class Download : public ReleaseFixture {
 protected:
  // Returns once the attempt has ended, its internal retries included, so a request count taken
  // before and after the call measures that one download.
  Result<StagedUpdate> download() {
    return runtime_->block_on(download_update(release(), controller_, service()));
  }

  // Requests for the file's own path, oldest first, without those for the signature. The list
  // grows through the whole test, so a test with several downloads notes its size beforehand and
  // counts from there.
  std::vector<RecordedRequest> file_requests() const {
    std::vector<RecordedRequest> out;
    for (auto& seen : server_.requests(file_path())) out.push_back(seen.request);
    return out;
  }

  // Answers for the executable's path, by the number of earlier requests to it; nullopt: default.
  void script_file(std::function<std::optional<FakeReply>(const RecordedRequest&, std::size_t)> f) {
    // The path and f are copied into the script because the server keeps it after this function
    // returns. What f captures by reference must still live whenever a request can arrive.
    const std::string path = file_path();
    server_.set_script(
        [f, path](const RecordedRequest& r, std::size_t earlier) -> std::optional<FakeReply> {
          // The signature request passes through here too and keeps its default answer.
          if (r.target != path) return std::nullopt;
          return f(r, earlier);
        });
  }

  void expect_staged(const Result<StagedUpdate>& staged, const std::string& bytes) {
    // Guards the dereferences below. A failed ASSERT leaves this helper but not the test that
    // called it.
    ASSERT_TRUE(staged) << staged.error().full_form();
    EXPECT_EQ(read_file(staged->update_file()), bytes);
    EXPECT_EQ(staged->executable(), exe_);
  }
};

TEST_P(Download, AResumableFileComesInOneRangeWithProgress) {
  const std::string bytes = release_bytes(32);
  publish(file_of(bytes));
  // The range is sent in 64 KiB steps every 20 ms, so that ticks see it arrive.
  script_file([&](const RecordedRequest& r, std::size_t earlier) -> std::optional<FakeReply> {
    // Request 0 is the probe and request 1 the range, so the slow reply goes to the range alone.
    if (earlier != 1) return std::nullopt;
    FakeReply full = server_.file_reply(r);
    // Cutting at 0 keeps the head of the reply and drops its body. The connection has to stay
    // open, as the body then comes from the trickle: the first 64 KiB sent 32 times, which matches
    // the file because release_bytes(32) repeats that block.
    FakeReply slow = FakeReleaseServer::cut_after(full, 0);
    slow.close_after = false;
    slow.trickle_chunk = bytes.substr(0, 64 * 1024);
    slow.trickle_interval = milliseconds(20);
    slow.trickle_count = 32;
    return slow;
  });
  const auto started = std::chrono::steady_clock::now();
  auto staged = download();
  const auto took = std::chrono::steady_clock::now() - started;
  expect_staged(staged, bytes);

  const auto sig = server_.requests(signature_path());
  ASSERT_EQ(sig.size(), 1u);
  EXPECT_EQ(sig[0].request.header("Accept"), "application/octet-stream");
  const auto seen = file_requests();
  ASSERT_EQ(seen.size(), 2u);
  // The probe asks for one byte to learn the size and ETag. It has no If-Range, as no ETag is
  // known yet.
  EXPECT_EQ(seen[0].header("Range"), "bytes=0-0");
  EXPECT_EQ(seen[0].header("If-Range"), std::nullopt);
  EXPECT_EQ(seen[0].header("Accept-Encoding"), "identity");
  EXPECT_EQ(seen[0].header("Accept"), "application/octet-stream");
  EXPECT_EQ(seen[0].header("User-Agent"), "Dessa Service");
  // The end of a range is inclusive, hence size - 1. If-Range repeats the ETag from the probe, so
  // that a file replaced in between is not mixed with the old one.
  EXPECT_EQ(seen[1].header("Range"), "bytes=0-" + std::to_string(bytes.size() - 1));
  EXPECT_EQ(seen[1].header("If-Range"), "\"v1\"");
  EXPECT_EQ(seen[1].header("Accept-Encoding"), "identity");

  const auto reports = progress_reports();
  ASSERT_GE(reports.size(), 4u);
  EXPECT_EQ(reports.front(), (TransferProgress{bytes.size(), std::nullopt, 0}));
  EXPECT_EQ(reports.back(), (TransferProgress{bytes.size(), std::nullopt, bytes.size()}));
  // Leaves out the first and last reports, which carry no speed.
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_TRUE(reports[i].speed) << i;
    EXPECT_EQ(reports[i].total, bytes.size());
    EXPECT_GE(reports[i].downloaded, reports[i - 1].downloaded);
  }
  // One tick per 200 ms, not one per chunk: the first and last reports and the ticks that fit.
  EXPECT_LE(reports.size(), 3u + static_cast<std::size_t>(took / milliseconds(200)));
  // 32 steps of 20 ms take about 640 ms, so the bound above allows about 3 + 3 = 6 reports, while
  // one per chunk would give at least 32.
  EXPECT_LT(reports.size(), 32u);
  EXPECT_EQ(statuses().back().kind, UpdateStatusKind::Verifying);
}

TEST_P(Download, ADroppedConnectionResumesAtTheFirstMissingByte) {
  const std::string bytes = release_bytes(16);
  publish(file_of(bytes));
  script_file([&](const RecordedRequest& r, std::size_t earlier) -> std::optional<FakeReply> {
    if (earlier != 1) return std::nullopt;
    // The range breaks off halfway with the connection, so a third request has to fetch the rest.
    return FakeReleaseServer::cut_after(server_.file_reply(r), bytes.size() / 2);
  });
  auto staged = download();
  expect_staged(staged, bytes);
  const auto seen = server_.requests(file_path());
  ASSERT_EQ(seen.size(), 3u);
  const std::string range = *seen[2].request.header("Range");
  // Skips the six characters of "bytes="; stoull then stops at the dash, so "bytes=5000-9999"
  // gives 5000.
  const std::uint64_t from = std::stoull(range.substr(6));
  EXPECT_GT(from, 0u);
  // The exact start depends on how much the client had read when the connection dropped, so
  // anything from 1 to half the file passes.
  EXPECT_LE(from, bytes.size() / 2);
  EXPECT_EQ(range, "bytes=" + std::to_string(from) + "-" + std::to_string(bytes.size() - 1));
  EXPECT_EQ(seen[2].request.header("If-Range"), "\"v1\"");
  // The retry does not follow at once: at least 50 ms lie between the two range requests.
  EXPECT_GE(seen[2].at - seen[1].at, milliseconds(50));
}

TEST_P(Download, HeldBytesSurviveAFailedDownloadOfTheSameFile) {
  const std::string bytes = release_bytes(16);
  publish(file_of(bytes));
  const std::size_t piece = 100000;
  // Every range ends cleanly but short: four times, so the download fails.
  script_file([&](const RecordedRequest& r, std::size_t earlier) -> std::optional<FakeReply> {
    // Request 0 is the probe. Requests 1 to 4 each deliver 100000 bytes, starting at 0, 100000,
    // 200000 and 300000.
    if (earlier == 0 || earlier > 4) return std::nullopt;
    const std::uint64_t from = std::stoull(r.header("Range")->substr(6));
    // Content-Range promises everything up to the end of the file, but a chunked body carries no
    // length, so the missing part shows up as a clean early end and not as a broken connection.
    return FakeReleaseServer::chunked(206,
                                      {{"ETag", "\"v1\""},
                                       {"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                             std::to_string(bytes.size() - 1) +
                                                             "/" + std::to_string(bytes.size())}},
                                      bytes.substr(from, piece));
  });
  auto failed = download();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().full_form(), "无法下载更新文件: 传输提前结束");
  // One probe and four short ranges.
  EXPECT_EQ(file_requests().size(), 5u);
  EXPECT_TRUE(staging_dirs().empty());

  // Without this, progress_reports().front() below would be the first report of the failed
  // download.
  forget_statuses();
  auto staged = download();
  expect_staged(staged, bytes);
  const auto seen = file_requests();
  // Two more requests: a new probe, which confirms the same ETag and size, and one range from byte
  // 400000 to the end.
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[6].header("Range"),
            "bytes=" + std::to_string(4 * piece) + "-" + std::to_string(bytes.size() - 1));
  // Progress also starts at 400000, so held bytes count as downloaded from the first report on.
  EXPECT_EQ(progress_reports().front(), (TransferProgress{bytes.size(), std::nullopt, 4 * piece}));
}

TEST_P(Download, AChangedFileStartsAgainFromTheFirstByte) {
  const std::string bytes = release_bytes(8);
  publish(file_of(bytes));
  script_file([&](const RecordedRequest& r, std::size_t earlier) -> std::optional<FakeReply> {
    // Ranges 1 to 4 break off after 1000 bytes, which fails the first download with part of the
    // "v1" file received.
    if (earlier < 1 || earlier > 4) return std::nullopt;
    return FakeReleaseServer::cut_after(server_.file_reply(r), 1000);
  });
  ASSERT_FALSE(download());
  for (const char* change : {"etag", "size"}) {
    // Back to default answers; the numbering of earlier requests runs on.
    server_.set_script({});
    const std::string now = std::string(change) == "size" ? release_bytes(9) : bytes;
    fakes::ReleaseFile file = file_of(now);
    file.etag = std::string(change) == "etag" ? "\"v2\"" : "\"v1\"";
    publish(file);
    const std::size_t before = file_requests().size();
    auto staged = download();
    expect_staged(staged, now);
    const auto seen = file_requests();
    // One probe and one range that starts at 0, so nothing held from before was reused.
    ASSERT_EQ(seen.size(), before + 2) << change;
    EXPECT_EQ(seen.back().header("Range"), "bytes=0-" + std::to_string(now.size() - 1)) << change;
  }
}

TEST_P(Download, AnEntityChangeDuringTheRangesFallsBackToTheWholeFile) {
  const std::string bytes = release_bytes(4);
  publish(file_of(bytes));
  script_file([&](const RecordedRequest&, std::size_t earlier) -> std::optional<FakeReply> {
    // If-Range no longer matches: the server sends the whole file with 200.
    if (earlier == 1) return FakeReply::response(200, {{"ETag", "\"v2\""}}, bytes);
    return std::nullopt;
  });
  auto staged = download();
  expect_staged(staged, bytes);
  const auto seen = file_requests();
  // Probe, range, whole file. The 200 body is not used although it is complete; the client asks
  // once more, without Range or If-Range.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].header("Range"), std::nullopt);
  EXPECT_EQ(seen[2].header("If-Range"), std::nullopt);
}

TEST_P(Download, ProbeAnswersThatAllowNoResumptionFetchTheWholeFile) {
  const std::string bytes = release_bytes(4);
  struct Case {
    const char* what;
    std::function<FakeReply(const RecordedRequest&)> probe;
  };
  const std::string n = std::to_string(bytes.size());
  const std::string first = bytes.substr(0, 1);
  const Case cases[] = {
      {"no etag",
       [&](const RecordedRequest&) {
         return FakeReply::response(206, {{"Content-Range", "bytes 0-0/" + n}}, first);
       }},
      {"weak etag",
       [&](const RecordedRequest&) {
         // If-Range needs a strong validator, and a W/ tag does not promise that the bytes are
         // identical.
         return FakeReply::response(
             206, {{"ETag", "W/\"v1\""}, {"Content-Range", "bytes 0-0/" + n}}, first);
       }},
      {"etag with a trailing blank",
       [&](const RecordedRequest&) {
         // Written out raw so that the blank after the tag reaches the client as it stands.
         return FakeReply::raw(
             "HTTP/1.1 206 Partial Content\r\nETag: \"v1\" \r\nContent-Range: bytes 0-0/" + n +
             "\r\nContent-Length: 1\r\n\r\n" + first);
       }},
      {"etag with a control character",
       [&](const RecordedRequest&) {
         return FakeReply::raw(
             "HTTP/1.1 206 Partial Content\r\nETag: \"v\x01\"\r\nContent-Range: bytes 0-0/" + n +
             "\r\nContent-Length: 1\r\n\r\n" + first);
       }},
      {"etag with a carriage return inside",
       [&](const RecordedRequest&) {
         // A lone carriage return inside the value, not the end of the header line.
         return FakeReply::raw(
             "HTTP/1.1 206 Partial Content\r\nETag: \"v\r1\"\r\nContent-Range: bytes 0-0/" + n +
             "\r\nContent-Length: 1\r\n\r\n" + first);
       }},
      {"gzip",
       [&](const RecordedRequest&) {
         // Ranges of an encoded body count encoded bytes, so offsets would not match the file.
         return FakeReply::response(206,
                                    {{"ETag", "\"v1\""},
                                     {"Content-Encoding", "gzip"},
                                     {"Content-Range", "bytes 0-0/" + n}},
                                    first);
       }},
      {"two bytes",
       [&](const RecordedRequest&) {
         // The probe asked for bytes 0-0, so a two-byte answer does not fit the request although
         // its header and body agree.
         return FakeReply::response(206, {{"ETag", "\"v1\""}, {"Content-Range", "bytes 0-1/" + n}},
                                    bytes.substr(0, 2));
       }},
      {"416",
       [&](const RecordedRequest&) {
         return FakeReply::response(416, {{"Content-Range", "bytes */" + n}}, "");
       }},
  };
  publish(file_of(bytes));
  for (const auto& c : cases) {
    const std::size_t before = file_requests().size();
    script_file([&](const RecordedRequest& r, std::size_t earlier) -> std::optional<FakeReply> {
      // Requests are counted over the whole test and each case uses two, so the probe of the first
      // case is number 0, of the second number 2, of the third number 4.
      if (earlier == before) return c.probe(r);
      return std::nullopt;
    });
    auto staged = download();
    expect_staged(staged, bytes);
    const auto seen = file_requests();
    ASSERT_EQ(seen.size(), before + 2) << c.what;
    EXPECT_EQ(seen.back().header("Range"), std::nullopt) << c.what;
    EXPECT_EQ(seen.back().header("If-Range"), std::nullopt) << c.what;
  }
}

TEST_P(Download, AServerThatIgnoresRangesIsAskedOnce) {
  const std::string bytes = release_bytes(8);
  fakes::ReleaseFile file = file_of(bytes);
  file.honours_range = false;
  publish(file);
  auto staged = download();
  expect_staged(staged, bytes);
  // The probe's answer is a 200 with the whole body, which is staged directly instead of being
  // fetched again.
  EXPECT_EQ(file_requests().size(), 1u);
  const auto reports = progress_reports();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front(), (TransferProgress{bytes.size(), std::nullopt, 0}));
  EXPECT_EQ(reports.back(), (TransferProgress{bytes.size(), std::nullopt, bytes.size()}));
}

TEST_P(Download, WholeFileAnswersMustBePlain200s) {
  const std::string bytes = release_bytes(2);
  fakes::ReleaseFile file = file_of(bytes);
  file.etag = "";
  publish(file);
  struct Case {
    const char* what;
    std::function<FakeReply()> reply;
    const char* error;
    std::size_t requests;
  };
  const Case cases[] = {
      {"206 without a range", [&] { return FakeReply::response(206, {}, bytes); },
       "无法下载更新文件: 更新文件响应无效", 2},
      {"204", [&] { return FakeReply::response(204, {}, ""); },
       "无法下载更新文件: 更新文件响应无效", 2},
      {"gzip",
       [&] {
         return FakeReply::response(200, {{"Content-Encoding", "gzip"}}, bytes);
       },
       "无法下载更新文件: 更新文件响应无效", 2},
      {"over 256 MiB",
       [&] {
         // One byte over the limit: 256 * 1024 * 1024 = 268435456. The body itself is small, so
         // the refusal rests on the declared length.
         return FakeReply::raw("HTTP/1.1 200 OK\r\nContent-Length: 268435457\r\n\r\n" + bytes);
       },
       "无法下载更新文件: 响应内容过大", 2},
      {"404", [&] { return FakeReply::response(404, {}, ""); },
       "无法下载更新文件: HTTP status client error (404 Not Found)", 2},
  };
  for (const auto& c : cases) {
    const std::size_t before = file_requests().size();
    script_file([&](const RecordedRequest& r, std::size_t earlier) -> std::optional<FakeReply> {
      // The probe sees the no-resumption default (no ETag); the whole-file request gets the case.
      if (earlier == before + 1 && !r.header("Range")) return c.reply();
      return std::nullopt;
    });
    auto staged = download();
    ASSERT_FALSE(staged) << c.what;
    EXPECT_EQ(staged.error().full_form(), c.error) << c.what;
    // The probe and one whole-file request: none of these answers is tried again.
    EXPECT_EQ(file_requests().size() - before, c.requests) << c.what;
  }
  EXPECT_TRUE(staging_dirs().empty());

  const std::size_t before = file_requests().size();
  script_file([&](const RecordedRequest&, std::size_t earlier) -> std::optional<FakeReply> {
    // Unlike the answers above, a 503 is retried: probe, two 503s and the good answer make four
    // requests.
    if (earlier == before + 1 || earlier == before + 2) return FakeReply::response(503, {}, "");
    return std::nullopt;
  });
  auto staged = download();
  expect_staged(staged, bytes);
  EXPECT_EQ(file_requests().size() - before, 4u);
}

TEST_P(Download, AResumableFileOver256MiBIsRefusedBeforeAnyRange) {
  publish(file_of("x"));
  script_file([&](const RecordedRequest&, std::size_t) -> std::optional<FakeReply> {
    // The total after the slash is 256 MiB plus one byte, so the probe alone is enough to refuse
    // the file.
    return FakeReply::response(206, {{"ETag", "\"v1\""}, {"Content-Range", "bytes 0-0/268435457"}},
                               "x");
  });
  auto staged = download();
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().full_form(), "无法下载更新文件: 响应内容过大");
  EXPECT_EQ(file_requests().size(), 1u);
}

TEST_P(Download, TheSignatureMustBeExactly64Bytes) {
  struct Case {
    std::size_t length;
    const char* error;
  };
  // 65 bytes break the size limit while the signature is being read, hence the download error; 63
  // and 0 arrive complete and fail the length check afterwards.
  for (const Case c : {Case{63, "更新签名长度无效"}, Case{65, "无法下载更新签名: 响应内容过大"},
                       Case{0, "更新签名长度无效"}}) {
    publish(file_of("new"), std::string(c.length, 's'));
    auto staged = download();
    ASSERT_FALSE(staged) << c.length;
    EXPECT_EQ(staged.error().full_form(), c.error) << c.length;
  }
  // Set on the server directly, as script_file answers for the file's path alone.
  server_.set_script([&](const RecordedRequest& r, std::size_t) -> std::optional<FakeReply> {
    if (r.target == signature_path()) return FakeReply::response(404, {}, "");
    return std::nullopt;
  });
  auto missing = download();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().full_form(),
            "无法下载更新签名: HTTP status client error (404 Not Found)");
  // Holds for all four failures above: the signature is fetched first, and no file request is made
  // until it has arrived with the right length.
  EXPECT_TRUE(file_requests().empty());
}

TEST_P(Download, ABadSignatureStagesNothingAndStartsOverNextTime) {
  const std::string bytes = release_bytes(4);
  std::string signature = signer_.sign(bytes);
  // Flips one bit and keeps the length at 64, so the signature passes the length check and fails
  // in verification, after the file has been downloaded.
  signature[3] ^= 0x01;
  publish(file_of(bytes), signature);
  auto staged = download();
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().chain(), std::vector<std::string>{"Unspecified"});
  EXPECT_TRUE(staging_dirs().empty());
  EXPECT_EQ(read_file(exe_), "old version");

  publish(file_of(bytes));
  auto again = download();
  expect_staged(again, bytes);
  // The range starts at 0: bytes that failed verification are not kept for resuming, or the same
  // failure could repeat.
  EXPECT_EQ(file_requests().back().header("Range"), "bytes=0-" + std::to_string(bytes.size() - 1));
}

TEST_P(Download, ATruncatedWholeFileLeavesNothingStaged) {
  const std::string bytes = release_bytes(2);
  fakes::ReleaseFile file = file_of(bytes);
  file.honours_range = false;
  publish(file);
  script_file([&](const RecordedRequest& r, std::size_t) -> std::optional<FakeReply> {
    // Cuts each answer, the one to the probe included, since the server ignores ranges and sends
    // the whole file every time.
    return FakeReleaseServer::cut_after(server_.file_reply(r), 5000);
  });
  auto truncated = download();
  ASSERT_FALSE(truncated);
  EXPECT_EQ(truncated.error().full_form(), "无法下载更新文件: 传输提前结束");
  // Four answers cut short end the download, the same number as the short ranges that failed a
  // resumable one.
  EXPECT_EQ(file_requests().size(), 4u);
  EXPECT_TRUE(staging_dirs().empty());
}

TEST_P(Download, OnlyOneDownloadAtATime) {
  const std::string bytes = release_bytes(4);
  publish(file_of(bytes));
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  script_file(
      [&, released](const RecordedRequest& r, std::size_t earlier) -> std::optional<FakeReply> {
        // Holds back the answer to the probe, which keeps the first download running while the
        // second is tried. The future is shared because the script must be copyable.
        if (earlier == 0) released.wait();
        return server_.file_reply(r);
      });
  auto svc = service();
  TaskHandle<Result<StagedUpdate>> first =
      runtime_->spawn(download_update(release(), controller_, svc));
  // Waits up to 2000 * 5 ms = 10 s for the probe to arrive; from then on the first download is
  // known to be under way and the request count stands still.
  for (int i = 0; i < 2000 && file_requests().empty(); ++i)
    std::this_thread::sleep_for(milliseconds(5));
  const std::size_t seen = server_.request_count();
  auto second = download();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().full_form(), "更新下载正在进行");
  // The second download was refused before it sent anything, not even for the signature.
  EXPECT_EQ(server_.request_count(), seen);
  // Must come before the join, which would otherwise wait for a reply that is still held. If an
  // ASSERT above returns early, destroying the promise releases the reply as well.
  go.set_value();
  auto outcome = first.join_blocking();
  ASSERT_TRUE(outcome);
  expect_staged(outcome.value(), bytes);
}

TEST_P(Download, ABuildWithoutAKeyDownloadsNothing) {
  env_.public_key.reset();
  publish(file_of("new"));
  auto staged = download();
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().full_form(), "此版本未内置更新签名公钥，无法验证更新");
  // The key is checked first, so neither the signature nor the file is requested.
  EXPECT_EQ(server_.request_count(), 0u);
}

TEST_P(Download, AssetsBehindRedirectsKeepTheirHeaders) {
  const std::string bytes = release_bytes(4);
  publish(file_of(bytes));
  // Both addresses lead to the real paths by way of redirects. file_requests() sees what arrives
  // at the final path, so the checks below show that the headers survived the redirects.
  const AvailableUpdate redirected{"v0.0.9", FakeReleaseServer::url("/r/2" + file_path()),
                                   FakeReleaseServer::url("/r/2" + signature_path())};
  auto staged = runtime_->block_on(download_update(redirected, controller_, service()));
  expect_staged(staged, bytes);
  const auto seen = file_requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].header("If-Range"), "\"v1\"");
  EXPECT_EQ(seen[1].header("Range"), "bytes=0-" + std::to_string(bytes.size() - 1));
  EXPECT_EQ(seen[1].header("Accept-Encoding"), "identity");
}

// Runs the tests above once for each asset name; without an instantiation gtest would run no
// TEST_P body.
INSTANTIATE_TEST_SUITE_P(Assets, Download, ::testing::Values(kLinuxAsset, kWindowsAsset));

}  // namespace
}  // namespace tarvo::update::test
