// Writes the seed corpus of every fuzz target, each seed made by our own encoders or taken from
// the answers the fake campus gives, into DIR/<target>/<name>. With --check it instead fails
// when a seed in DIR is missing or differs.

#include "app/storage/credentials.h"
#include "app/storage/settings_file.h"
#include "ipc/ipc_message.h"
#include "logging/log_codec.h"
#include "support/file_contents.h"
#include "update_signing.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace tarvo;

using Seeds = std::map<std::string, std::string>;  // "<target>/<name>" → bytes

// The length is passed along with the pointer, so zero bytes inside an encoding are kept.
std::string text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The inverse of fuzz::fields: one NUL goes between neighbouring parts and none after the last. An
// empty part still gets its separator, so {"200", "", "", "x"} becomes "200", three NULs and "x".
// Only the last part may contain NULs itself, as the target would split any other part there.
std::string fields(std::initializer_list<std::string_view> parts) {
  std::string out;
  bool first = true;
  for (auto part : parts) {
    if (!first) out.push_back('\0');
    first = false;
    out.append(part);
  }
  return out;
}

void config_seeds(Seeds& seeds) {
  seeds["config_file/default"] = text_of(storage::encode_config(Settings{}));
  Settings s;
  s.dorm_enhanced_security = true;
  s.dorm_device_type = DeviceType::Phone;
  s.dorm_auth_mode = DormAuthMode::Seamless;
  s.close_action = CloseAction::HideToTray;
  s.check_interval_secs = 3600;
  s.check_on_network_change = true;
  s.check_on_wake = true;
  seeds["config_file/every_option"] = text_of(storage::encode_config(s));
  // Only the interval differs from every_option; the extra byte then follows an otherwise complete
  // encoding.
  s.check_interval_secs = 60;
  std::string trailing = text_of(storage::encode_config(s));
  trailing.push_back('\x01');
  seeds["config_file/extra_data"] = trailing;
}

// The time, source position and build ID are constants, so each run encodes the same bytes and
// --check can compare them.
LogRecord record(std::string message, LogLevel level, std::string detail) {
  LogRecord r;
  r.time = SharedText("2026/3/7 09:05:02");
  r.level = level;
  r.message = SharedText(std::move(message));
  r.detail = SharedText(std::move(detail));
  r.source_file = SharedText("src\\app\\reconnect\\scheduler");
  r.source_line = 154;
  r.build_id = SharedText("abcdef1");
  return r;
}

void log_seeds(Seeds& seeds) {
  std::string file(kLogFileHeader);
  seeds["log_file/empty"] = file;
  for (const LogRecord& r : {record("宿舍区认证成功", LogLevel::Info, ""),
                             record("无法连接", LogLevel::Warn, "connect: refused"),
                             record("教工区网关未返回 challenge", LogLevel::Error, "a\nb")}) {
    file += text_of(encode_log_record(r).value());
  }
  seeds["log_file/three_records"] = file;
  // Dropping five bytes ends the file inside the third record, while the header and the first two
  // records stay whole.
  seeds["log_file/cut_short"] = file.substr(0, file.size() - 5);
}

void ipc_seeds(Seeds& seeds) {
  seeds["ipc_message/execute"] =
      text_of(ipc::encode_ipc_request({ipc::IpcCommand::Execute, {}}).value());
  seeds["ipc_message/activate_with_args"] =
      text_of(ipc::encode_ipc_request({ipc::IpcCommand::Activate, {1, 2, 3}}).value());
  const std::string reply = "宿舍区认证成功";
  seeds["ipc_message/ok"] =
      text_of(ipc::encode_ipc_response(ipc::IpcResponse::ok(ipc::Bytes(reply.begin(), reply.end())))
                  .value());
  // The pairs hold copies of the payloads, so adding to seeds inside the loop doesn't disturb
  // them. Both entries must already be filled: operator[] would otherwise insert an empty seed
  // under that name.
  for (const auto& [name, payload] : {std::pair{"execute", seeds["ipc_message/execute"]},
                                      std::pair{"ok", seeds["ipc_message/ok"]}}) {
    const auto n = static_cast<std::uint32_t>(payload.size());
    // Four length bytes, highest first, as the frame target reads them back. A payload of 300
    // bytes (0x12C) gets 00 00 01 2C; each cast keeps just the low eight bits.
    const std::string length{static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                             static_cast<char>(n >> 8), static_cast<char>(n)};
    seeds[std::string("ipc_frame/") + name] = length + payload;
  }
  // Nine bytes are the four of the length and five of the payload. The reply text alone takes 21
  // bytes, so the length names more than is there and the target expects no frame. This has to
  // follow the loop that makes ipc_frame/ok.
  seeds["ipc_frame/cut_short"] = seeds["ipc_frame/ok"].substr(0, 9);
  seeds["ipc_message/err"] = text_of(
      ipc::encode_ipc_response(ipc::IpcResponse::err("Unhandled command activate")).value());
}

void credential_seeds(Seeds& seeds) {
  const storage::Credentials c("20230001", SecretString("Sec&ret pw9"));
  // The blob is a temporary that lives to the end of this statement, so its view is copied into a
  // string here.
  seeds["credential_blob/account"] = std::string(encode_credential_blob(c).view());
  const storage::Credentials wide("  教工 001 ", SecretString("密码 \x01"));
  seeds["credential_blob/wide"] = std::string(encode_credential_blob(wide).view());
}

// The parts follow the probe target's fields: status, Location, Content-Type, body. An empty
// Location or Content-Type stands for an absent header.
void probe_seeds(Seeds& seeds) {
  seeds["probe_page/online"] = fields({"200", "", "", " drcomok!\r\n"});
  seeds["probe_page/refresh"] =
      fields({"200", "", "text/html; charset=gbk",
              "<html><head><meta http-equiv=\"refresh\" content=\"0;URL=https://portal.test/"
              "srun_portal_pc?ac_id=1&amp;user_ip=10.20.30.40\"></head></html>"});
  seeds["probe_page/redirect"] =
      fields({"302", "https://portal.test/index_1.html?ac_id=3&ip=10.2.3.4", "", ""});
}

void drcom_seeds(Seeds& seeds) {
  seeds["drcom_gateway/success"] =
      fields({"http://10.0.0.1/a79.htm?wlanuserip=10.1.2.3&wlanacname=NAS+01&wlanacip=10.0.0.254",
              "<!--Dr.COMWebLoginID_3.htm-->", "10.1.2.3"});
  seeds["drcom_gateway/rejected"] = fields({"http://10.0.0.1:80/a79.htm?wlanuserip=1&wlanacip=2",
                                            "<!--Dr.COMWebLoginID_2.htm-->", "10.1.2.4"});
  seeds["drcom_gateway/plain_text"] =
      fields({"http://10.0.0.1/a79.htm?wlanacip=%31", "login succeed.", "::1"});
}

// The reply seeds are not joined from parts, because that target takes its whole input as one
// answer.
void srun_seeds(Seeds& seeds) {
  seeds["srun_reply/challenge"] =
      "callback({\"challenge\":\"8f2d0b6e1c3a5f7d9e4b2a1c0d3e5f7a\",\"client_ip\":\"10.20.30.40\","
      "\"error\":\"ok\",\"res\":\"ok\"})";
  seeds["srun_reply/login_ok"] = "callback({\"error\":\"ok\",\"suc_msg\":\"login_ok\"})";
  seeds["srun_reply/rejected"] =
      "jQuery_1({\"error\":\"login_error\",\"error_msg\":\"E2901: Password is error.\"})";
  seeds["srun_reply/bare"] = "{\"error\":\"ip_already_online_error\",\"res\":\"\"}";
  // The first byte of each part is the target's tag, not page text: "pvar cfg" is a page that
  // starts with "var cfg".
  seeds["srun_discovery/page"] = fields({"pvar cfg = {\n  acid: 12,\n}"});
  // Four answers in a row: a relative redirect, an absolute one, a 404 and a page.
  seeds["srun_discovery/redirects"] =
      fields({"r/index_2.html?ac_id=2", "rhttps://portal.test/srun_portal_pc?ac_id=7", "n",
              "p{\"acid\":\"0042\"}"});
  // A redirect to a host other than portal.test, then a page with empty text.
  seeds["srun_discovery/off_portal"] = fields({"rhttps://other.test/", "p"});
}

void url_seeds(Seeds& seeds) {
  seeds["url/portal"] = fields({"https://portal.test/srun_portal_pc?ac_id=1&user_ip=10.2.3.4",
                                "/cgi-bin/get_challenge?callback=c"});
  seeds["url/forms"] = fields({" http://0x7f.1:80/a\\b/../c?q=\xE4\xBD\xA0#f\t", "//Other.TEST/x"});
  seeds["url/userinfo"] = fields({"HTTP://u:p@[::1]:8080/%7e", "?only=query"});
}

void charset_seeds(Seeds& seeds) {
  seeds["charset/gbk"] = fields({"text/html; charset=GBK", "\xC4\xE3\xBA\xC3"});
  // The explicit length of 6 is needed because the text holds NULs; without it the view would stop
  // after three bytes. It also has to be the last part, where NULs don't split.
  seeds["charset/utf16_bom"] = fields({"text/plain", std::string_view("\xFF\xFEh\0i\0", 6)});
  // \xC3 opens a two-byte sequence that "(" can't continue, and the final three bytes are a
  // four-byte sequence cut short.
  seeds["charset/bad_utf8"] = fields({"text/html; charset=\"utf-8\"", "ok \xC3( \xF0\x9F\x98"});
  seeds["charset/unknown_label"] = fields({"text/html;charset=x-nothing", "drcomok!"});
}

void update_seeds(Seeds& seeds) {
  // Tag 0.1.0 is above the 0.0.8 the target runs as, and the asset names match the ones it looks
  // for. Content-Range ends are inclusive, so 0-1023 is 1024 bytes of 4096.
  seeds["release_feed/newer"] = fields(
      {R"({"tag_name":"0.1.0","assets":[{"name":"tarvo-linux-x64","browser_download_url":)"
       R"("https://releases.campus.invalid/0.1.0/tarvo-linux-x64"},{"name":"tarvo-linux-x64.sig",)"
       R"("browser_download_url":"https://releases.campus.invalid/0.1.0/tarvo-linux-x64.sig"}]})",
       "1.0.0-rc.1+build.5", "bytes 0-1023/4096"});
  seeds["release_feed/older"] =
      fields({R"({"tag_name":"0.0.7","assets":[],"name":"old"} )", "0.0.8", "BYTES 10-10/11"});
  // Ed25519 signing is deterministic, so the signature is the same on each run. With another key
  // or file, check that the signature has no zero byte, since the target splits its input at the
  // first NUL.
  const std::string signature = fakes::TestSigner(fuzz::kSigningSeed).sign(fuzz::kSignedFile);
  seeds["signature/valid"] = fields({signature, fuzz::kSignedFile});
  std::string flipped = signature;
  // One bit of the last byte changes and the length stays 64, so the target still reads a
  // signature and the refusal has to come from verification.
  flipped[63] = static_cast<char>(flipped[63] ^ 0x10);
  seeds["signature/flipped"] = fields({flipped, fuzz::kSignedFile});
}

using test_support::read_file;

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: make_seeds [--check] DIR\n";
    return 2;
  }
  const fs::path dir = argv[argc - 1];
  // Every seed is built in memory first, so writing and checking work from the same bytes.
  Seeds seeds;
  config_seeds(seeds);
  log_seeds(seeds);
  ipc_seeds(seeds);
  credential_seeds(seeds);
  probe_seeds(seeds);
  drcom_seeds(seeds);
  srun_seeds(seeds);
  url_seeds(seeds);
  charset_seeds(seeds);
  update_seeds(seeds);
  int differing = 0;
  for (const auto& [name, bytes] : seeds) {
    const fs::path path = dir / name;
    if (check) {
      // The file test comes first so that read_file is only called on a file that exists. Files in
      // DIR that no seed names are not looked at.
      if (!fs::is_regular_file(path) || read_file(path) != bytes) {
        std::cerr << path << " is missing or differs from what make_seeds writes\n";
        ++differing;
      }
      // Checking goes on after a difference, so one run reports them all.
      continue;
    }
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  return differing == 0 ? 0 : 1;
}
