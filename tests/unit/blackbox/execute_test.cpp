#include "logging/log_codec.h"
#include "program_fixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <vector>

namespace tarvo::blackbox {
namespace {

using fakes::FakeReply;

struct ExecuteCase {
  const char* name;
  std::function<void(LoopbackCampus&)> script;
  std::string line;
  int exit_code;
};

void PrintTo(const ExecuteCase& c, std::ostream* os) { *os << c.name; }

const ExecuteCase kCases[] = {
    {"DormitorySuccess", [](LoopbackCampus& t) { t.dorm_gateway_accepts(); }, "宿舍区认证成功", 0},
    {"DormitoryRejectsThePassword",
     [](LoopbackCampus& t) {
       t.probe.reply_always(LoopbackCampus::dorm_redirect());
       t.gateway.reply_always(FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_2.htm-->"));
     },
     "宿舍区网关拒绝了登录，请核对校园网账号和密码", 1},
    {"StaffSuccess",
     [](LoopbackCampus& t) { t.staff_portal_answers("callback({\"error\":\"ok\"})"); },
     "教工区认证成功", 0},
    {"StaffPortalRejectsThePassword",
     [](LoopbackCampus& t) {
       t.staff_portal_answers(
           "callback({\"error\":\"login_error\",\"error_msg\":\"E2901: Password is error.\"})");
     },
     "教工区登录请求出错: login_error（E2901: Password is error.）", 1},
    {"AlreadyOnline",
     [](LoopbackCampus& t) { t.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n")); },
     "当前在线", 0},
    {"NotOnCampus", [](LoopbackCampus&) {}, "似乎不在校园网范围内", 1},
};

class ExecuteRun : public ProgramTest, public ::testing::WithParamInterface<ExecuteCase> {};

TEST_P(ExecuteRun, PrintsTheOutcomeAndExitsWithItsCode) {
  const ExecuteCase& c = GetParam();
  c.script(campus_);
  write_config();

  const Finished finished = run({"execute"});
  EXPECT_EQ(finished.output, c.line + "\n");
  EXPECT_EQ(finished.exit_code, c.exit_code);

  // One requested check and no automatic one.
  EXPECT_EQ(campus_.probe.requests().size(), 1u);
  const std::string log = read_log_file();
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(log.data()), log.size());
  const DecodedLogFile decoded = decode_log_file(bytes);
  ASSERT_TRUE(decoded.header_ok);
  EXPECT_EQ(decoded.good_end, log.size());
  int checks = 0;
  for (const LogRecord& r : decoded.records) {
    if (r.source_file.str() != "src\\app\\reconnect\\scheduler\\checks") continue;
    ++checks;
    EXPECT_TRUE(r.detail.str().ends_with("Manually triggered")) << r.detail.str();
  }
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(log.find(kPassword), std::string::npos);
  EXPECT_EQ(log.find(kPasswordFormEncoded), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ExecuteRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, TheDormitoryGatewayGetsTheStoredAccount) {
  campus_.probe.reply_always(LoopbackCampus::dorm_redirect());
  campus_.gateway.reply_always(FakeReply::response(200, {}, "<!--Dr.COMWebLoginID_3.htm-->"));
  write_config();
  ASSERT_EQ(run({"execute"}).exit_code, 0);
  const auto requests = campus_.gateway.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find(std::string("%2C0%2C") + kAccount), std::string::npos);
  EXPECT_NE(requests[0].body.find(kPasswordFormEncoded), std::string::npos);
}

TEST_F(ProgramTest, ALogBinLinkIsNeverWrittenThrough) {
  campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n"));
  write_config();
  const std::filesystem::path kept = root_ / "kept.bin";
  const std::string content(2000, 'k');
  std::ofstream(kept, std::ios::binary) << content;
  const std::filesystem::path nowhere = root_ / "nowhere.bin";
  for (const auto& target : {kept, nowhere}) {
    SCOPED_TRACE(target.filename().string());
    std::filesystem::remove(app_dir_ / "log.bin");
    std::filesystem::create_symlink(target, app_dir_ / "log.bin");
    const Finished finished = run({"execute"});
    EXPECT_EQ(finished.output, "当前在线\n");
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(app_dir_ / "log.bin"));
  }
  std::ifstream in(kept, std::ios::binary);
  const std::string after(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(after.size(), content.size());
  EXPECT_TRUE(after == content) << "the target was rewritten";
  EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(ProgramTest, AStartRemovesWhatAKilledRunLeftAndNothingElse) {
  campus_.probe.reply_always(FakeReply::response(200, {}, "drcomok!\n"));
  write_config();
  const std::vector<std::string> ours = {".config.bin.Ab12Cd", ".log.bin.Xy34Zw",
                                         ".tarvo-update-Q1w2E3"};
  const std::vector<std::string> theirs = {".tmpAb12Cd", ".config.bin.Ab12", "notes.txt"};
  std::filesystem::create_directory(app_dir_ / ".tarvo-update-Q1w2E3");
  std::filesystem::copy_file(program_, app_dir_ / ".tarvo-update-Q1w2E3" / "update");
  for (const auto& name : {ours[0], ours[1]}) std::ofstream(app_dir_ / name) << "half";
  for (const auto& name : theirs) std::ofstream(app_dir_ / name) << "theirs";

  const Finished finished = run({"execute"});
  EXPECT_EQ(finished.output, "当前在线\n");
  EXPECT_EQ(finished.exit_code, 0);
  for (const auto& name : ours) EXPECT_FALSE(std::filesystem::exists(app_dir_ / name)) << name;
  for (const auto& name : theirs) EXPECT_TRUE(std::filesystem::exists(app_dir_ / name)) << name;
}

TEST_F(ProgramTest, ExecuteWithoutConfigurationAsksForTheSetup) {
  const Finished finished = run({"execute"});
  EXPECT_EQ(finished.output, "请先完成首次设置\n");
  EXPECT_EQ(finished.exit_code, 1);
  EXPECT_TRUE(campus_.probe.requests().empty());
}

}  // namespace
}  // namespace tarvo::blackbox
