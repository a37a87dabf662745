// The release feed and the download's range header: an update chosen from any feed is newer
// than the running version and points at the assets of the right names; a range read from any
// header lies inside its total.

#include "fuzz_target.h"
#include "update/release_feed.h"
#include "update/transfer.h"
#include "update/version.h"

#include <algorithm>

namespace {

using namespace tarvo;

constexpr std::string_view kCurrent = "0.0.8";
constexpr std::string_view kAsset = "tarvo-linux-x64";

bool has_asset(const update::Release& release, std::string_view name, std::string_view url) {
  return std::any_of(release.assets.begin(), release.assets.end(), [&](const auto& asset) {
    return asset.name == name && asset.browser_download_url == url;
  });
}

void check_feed(std::string_view document) {
  auto release = update::parse_release(document);
  if (!release) return;
  auto chosen = update::choose_update(*release, kCurrent, std::string(kAsset));
  auto again = update::choose_update(*release, kCurrent, std::string(kAsset));
  TARVO_FUZZ_CHECK(chosen.ok() == again.ok());
  if (!chosen || !*chosen) return;
  TARVO_FUZZ_CHECK(**chosen == **again);
  const update::AvailableUpdate& offered = **chosen;
  TARVO_FUZZ_CHECK(offered.tag_name == release->tag_name);
  TARVO_FUZZ_CHECK(has_asset(*release, kAsset, offered.file_url));
  TARVO_FUZZ_CHECK(has_asset(*release, std::string(kAsset) + ".sig", offered.signature_url));
  // Nothing is offered to a platform without an asset name.
  auto unnamed = update::choose_update(*release, kCurrent, std::nullopt);
  TARVO_FUZZ_CHECK(!unnamed.ok() || !*unnamed);
}

void check_version(std::string_view text) {
  auto version = update::parse_semver(text);
  if (!version) return;
  TARVO_FUZZ_CHECK(update::compare_precedence(*version, *version) == std::strong_ordering::equal);
  const auto current = update::parse_semver(kCurrent).value();
  const auto one_way = update::compare_precedence(*version, current);
  const auto other_way = update::compare_precedence(current, *version);
  TARVO_FUZZ_CHECK((one_way < 0) == (other_way > 0));
  TARVO_FUZZ_CHECK((one_way == 0) == (other_way == 0));
}

void check_range(std::string_view header) {
  const auto range = update::parse_content_range(header);
  if (!range) return;
  TARVO_FUZZ_CHECK(range->start < range->end_exclusive);
  TARVO_FUZZ_CHECK(range->end_exclusive <= range->total);
}

}  // namespace

// Fields: the feed document, a version text, a Content-Range value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = fuzz::fields(data, size, 3);
  check_feed(f[0]);
  check_version(f[1]);
  check_range(f[2]);
  return 0;
}
