/*
 * Turns the bytes of a release document into a Release and decides whether it offers an update.
 * parse_release runs a SAX reader whose value callbacks all end in place(), which stores, skips or
 * rejects a value by the innermost open container and the slot that the last key chose.
 * choose_update then compares the release's tag with the running version and looks up the
 * executable and its signature among the assets. A reader serves one document, because the flags
 * for the release's own members are not reset.
 */
#include "update/release_feed.h"

#include "networking/json_reader.h"
#include "update/version.h"

namespace tarvo::update {
namespace {

// Reads the two records from a SAX stream, so that a named member given twice is seen (a DOM
// parse keeps the last one silently) and no value of an ignored member is ever built.
class ReleaseReader final : public JsonReader {
 public:
  Release release;

  bool null() override { return scalar("null", nullptr); }
  bool boolean(bool) override { return scalar("boolean", nullptr); }
  bool number_integer(number_integer_t) override { return scalar("integer", nullptr); }
  bool number_unsigned(number_unsigned_t) override { return scalar("integer", nullptr); }
  bool number_float(number_float_t, const string_t&) override {
    return scalar("floating point", nullptr);
  }
  bool binary(binary_t&) override { return scalar("binary", nullptr); }
  bool string(string_t& s) override { return scalar("string", &s); }

  // Frame::Release stands here for any object, and Frame::Assets below for any array; place()
  // decides which frame is really pushed.
  bool start_object(std::size_t) override { return container(Frame::Release); }
  bool start_array(std::size_t) override { return container(Frame::Assets); }

  bool end_object() override {
    // back() is valid because a container that place() accepts pushes exactly one frame, which its
    // end callback pops.
    const Frame frame = frames_.back();
    frames_.pop_back();
    if (frame == Frame::Release) {
      if (!seen_tag_) return fail("missing field `tag_name`");
      if (!seen_assets_) return fail("missing field `assets`");
    } else if (frame == Frame::Asset) {
      if (!seen_name_) return fail("missing field `name`");
      if (!seen_url_) return fail("missing field `browser_download_url`");
      release.assets.push_back(std::move(asset_));
    }
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }

  bool key(string_t& k) override {
    if (frames_.empty()) return true;
    const Frame frame = frames_.back();
    // Set before the names are compared, so that an unknown member's value cannot land in a slot
    // left by an earlier key. Keys inside a skipped object stay Ignored too.
    slot_ = Slot::Ignored;
    if (frame == Frame::Release) {
      if (k == "tag_name") return claim(seen_tag_, Slot::TagName, k);
      if (k == "assets") return claim(seen_assets_, Slot::Assets, k);
    } else if (frame == Frame::Asset) {
      if (k == "name") return claim(seen_name_, Slot::Name, k);
      if (k == "browser_download_url") return claim(seen_url_, Slot::Url, k);
    }
    return true;
  }

 private:
  enum class Frame { Release, Assets, Asset, Skip };
  enum class Slot { None, TagName, Assets, Name, Url, Ignored };

  // Marks the member as seen when its key arrives, before its value is known, so a second
  // `tag_name` fails whatever either value is.
  bool claim(bool& seen, Slot slot, const std::string& name) {
    if (seen) return fail("duplicate field `" + name + "`");
    seen = true;
    slot_ = slot;
    return true;
  }

  // Where a value of kind `kind` lands; false with an error when it may not be there.
  bool place(const char* kind, bool is_string, std::string* text, std::optional<Frame> opens) {
    auto wrong = [&](const char* expected) {
      return fail(std::string("invalid type: ") + kind + ", expected " + expected);
    };
    // Only an object may be the document. A scalar has no `opens`, and an empty optional compares
    // unequal to Frame::Release, so it is rejected like an array.
    if (frames_.empty()) {
      if (opens != Frame::Release) return wrong("struct Release");
      frames_.push_back(Frame::Release);
      return true;
    }
    // Taking the slot clears it, so a key applies to the one value that follows it.
    const Slot slot = std::exchange(slot_, Slot::None);
    switch (frames_.back()) {
      case Frame::Skip: break;
      case Frame::Assets:
        if (opens != Frame::Release) return wrong("struct Asset");
        // Each element starts from a blank asset and cleared flags; otherwise the second asset's
        // `name` would count as a duplicate of the first one's.
        asset_ = {};
        seen_name_ = seen_url_ = false;
        frames_.push_back(Frame::Asset);
        return true;
      case Frame::Release:
      case Frame::Asset:
        if (slot == Slot::Assets) {
          if (opens != Frame::Assets) return wrong("a sequence");
          frames_.push_back(Frame::Assets);
          return true;
        }
        if (slot == Slot::TagName || slot == Slot::Name || slot == Slot::Url) {
          if (!is_string) return wrong("a string");
          std::string& target = slot == Slot::TagName ? release.tag_name
                                : slot == Slot::Name  ? asset_.name
                                                      : asset_.browser_download_url;
          // `text` is non-null here, since scalar() sets is_string from that very pointer.
          target = std::move(*text);
          return true;
        }
        break;
    }
    // An ignored container still needs a frame to keep the end callbacks balanced. For `"author":
    // {"name": "x"}` the object is pushed as Skip, so its `name` is neither claimed nor stored; a
    // container nested in it pushes another Skip.
    if (opens) frames_.push_back(Frame::Skip);
    return true;
  }

  bool scalar(const char* kind, std::string* text) {
    return place(kind, text != nullptr, text, std::nullopt);
  }
  bool container(Frame opens) {
    return place(opens == Frame::Release ? "map" : "sequence", false, nullptr, opens);
  }

  std::vector<Frame> frames_;
  Slot slot_ = Slot::None;
  bool seen_tag_ = false;
  bool seen_assets_ = false;
  ReleaseAsset asset_;
  bool seen_name_ = false;
  bool seen_url_ = false;
};

// The result points into release.assets and holds only as long as that vector is unchanged.
const ReleaseAsset* find_asset(const Release& release, std::string_view name) {
  for (const auto& asset : release.assets)
    if (asset.name == name) return &asset;
  return nullptr;
}

}  // namespace

Result<Release> parse_release(std::string_view document) {
  ReleaseReader reader;
  auto read = read_json(document, reader);
  if (!read) return std::move(read).error().context(kUnreadableRelease);
  return std::move(reader.release);
}

Result<std::optional<AvailableUpdate>> choose_update(const Release& release,
                                                     std::string_view current_version,
                                                     const std::optional<std::string>& asset_name) {
  std::string_view version_text = release.tag_name;
  // Drops a single lower-case prefix: "v1.2.3" is parsed as "1.2.3", while "V1.2.3" reaches the
  // parser as it stands.
  if (version_text.starts_with('v')) version_text.remove_prefix(1);
  auto offered = parse_semver(version_text);
  if (!offered)
    return std::move(offered).error().context(kInvalidReleaseVersion + release.tag_name);
  auto current = parse_semver(current_version);
  if (!current) return std::move(current).error().context(kInvalidCurrentVersion);
  // Equal precedence also means no update. The test comes before the asset lookup, so an old or
  // current release without a matching file yields none and not an error.
  if (compare_precedence(*offered, *current) <= 0) return std::optional<AvailableUpdate>();

  if (!asset_name) return AppError::message(kNoUpdateFile);
  const ReleaseAsset* file = find_asset(release, *asset_name);
  if (file == nullptr) return AppError::message(kNoUpdateFile);
  // The signature is found by name alone: for an asset "app.exe" it must be called "app.exe.sig".
  const ReleaseAsset* signature = find_asset(release, *asset_name + ".sig");
  if (signature == nullptr) return AppError::message(kNoUpdateSignature);
  return std::optional<AvailableUpdate>(AvailableUpdate{
      release.tag_name, file->browser_download_url, signature->browser_download_url});
}

}  // namespace tarvo::update
