/*
 * Builds release documents as JSON text and runs them through parse_release and then
 * choose_update, with 0.0.8 as the installed version. The outcome is one of three: an error, an
 * empty optional when the release is not newer, or an AvailableUpdate with the tag and two
 * addresses. The small helpers at the top assemble the text by plain concatenation, so a test can
 * also produce malformed documents. No network is involved.
 */
#include "update/release_feed.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo::update {
namespace {

constexpr const char* kWindows = "tarvo-windows-x64.exe";
constexpr const char* kLinux = "tarvo-linux-x64";

std::string asset(const std::string& name, const std::string& url = "") {
  return R"({"name":")" + name + R"(","browser_download_url":")" +
         (url.empty() ? "https://h/" + name : url) + R"("})";
}

// The tag is pasted in as raw JSON, so a caller that wants a string must bring the quotes, as in
// R"("v0.0.9")". That is what lets a test pass null or a bare 9 as the tag.
std::string feed(const std::string& tag, const std::string& assets, const std::string& extra = "") {
  return R"({"tag_name":)" + tag + R"(,"assets":[)" + assets + "]" + extra + "}";
}

std::string both(const std::string& name) { return asset(name) + "," + asset(name + ".sig"); }

// Errors of both steps come back through the same Result, so a test tells them apart by the error
// text. Passing std::nullopt as the name stands for a platform that has no asset.
Result<std::optional<AvailableUpdate>> check(const std::string& document,
                                             std::optional<std::string> name = kWindows) {
  auto release = parse_release(document);
  if (!release) return std::move(release).error();
  return choose_update(*release, "0.0.8", name);
}

TEST(ReleaseFeed, DocumentsThatAreNotAReleaseAreRefused) {
  struct Case {
    const char* why;
    std::string document;
  };
  // Most rows hold a complete pair for kWindows next to the defect, so the defect alone must cause
  // the refusal. The 0.0.7 row shows the order of the steps: its version would give no update, but
  // parsing comes first and fails on the numeric name.
  const Case cases[] = {
      {"assets missing", R"({"tag_name":"v0.0.9"})"},
      {"tag missing", R"({"assets":[]})"},
      {"assets not an array", R"({"tag_name":"v0.0.9","assets":{}})"},
      {"tag null", feed("null", both(kWindows))},
      {"tag a number", feed("9", both(kWindows))},
      {"tag twice", R"({"tag_name":"v0.0.9","tag_name":"v0.0.9","assets":[]})"},
      {"assets twice", R"({"tag_name":"v0.0.9","assets":[],"assets":[]})"},
      {"asset name twice",
       R"({"tag_name":"v0.0.9","assets":[{"name":"a","name":"b","browser_download_url":"u"}]})"},
      {"asset without url", feed(R"("v0.0.9")", both(kWindows) + R"(,{"name":"x"})")},
      {"asset url null",
       feed(R"("v0.0.9")", both(kWindows) + R"(,{"name":"x","browser_download_url":null})")},
      {"an asset that is not an object", feed(R"("v0.0.9")", both(kWindows) + ",1")},
      {"malformed irrelevant asset of an older release", feed(R"("v0.0.7")", R"({"name":1})")},
      {"top level array", "[]"},
      {"trailing text", feed(R"("v0.0.9")", both(kWindows)) + "x"},
      {"two objects", feed(R"("v0.0.9")", both(kWindows)) + "{}"},
      {"empty body", ""},
      {"byte-order mark", "\xEF\xBB\xBF" + feed(R"("v0.0.9")", both(kWindows))},
      {"truncated", R"({"tag_name":"v0.0.9","assets":[)"},
  };
  for (const auto& c : cases) {
    auto r = check(c.document);
    ASSERT_FALSE(r) << c.why;
    // At least two links are required: the fixed headline and, beneath it, a cause that says what
    // was wrong.
    ASSERT_GE(r.error().chain().size(), 2u) << c.why;
    EXPECT_EQ(r.error().chain()[0], kUnreadableRelease) << c.why;
  }
}

// Member names count only at their own level: the "name" inside "x" and the "tag_name" inside
// "author" must not be taken for duplicates, which would be refused. Spaces, tabs and line ends
// after the document are accepted, unlike other trailing text.
TEST(ReleaseFeed, UnknownMembersAndTrailingWhiteSpaceAreFine) {
  const std::string document =
      R"({"id":5,"tag_name":"v0.0.9","draft":false,"assets":[{"size":3,"name":"tarvo-windows-x64.exe","browser_download_url":"https://h/f","x":{"name":[1]}},)" +
      asset(std::string(kWindows) + ".sig", "https://h/s") + R"(],"author":{"tag_name":null}})" +
      " \r\n\t";
  auto r = check(document);
  ASSERT_TRUE(r) << r.error().full_form();
  // r holds a Result around an optional, so success and the presence of an update are checked
  // separately before the double dereference.
  ASSERT_TRUE(*r);
  EXPECT_EQ(**r, (AvailableUpdate{"v0.0.9", "https://h/f", "https://h/s"}));
}

TEST(ReleaseFeed, VersionsDecideWhetherThereIsAnUpdate) {
  struct Case {
    const char* tag;
    bool newer;
  };
  // Ordering follows semantic versioning: 0.0.9-rc.1 beats 0.0.8 because its numbers are higher,
  // 0.0.8-rc.1 comes before 0.0.8, and build metadata as in 0.0.8+build.7 does not make a version
  // newer. A leading v is ignored in the comparison.
  for (const Case c :
       {Case{"0.0.9", true}, Case{"v0.0.9", true}, Case{"0.0.9-rc.1", true}, Case{"v1.0.0", true},
        Case{"0.0.8", false}, Case{"v0.0.8", false}, Case{"0.0.8+build.7", false},
        Case{"0.0.8-rc.1", false}, Case{"0.0.7", false}}) {
    auto r = check(feed(std::string("\"") + c.tag + "\"", both(kWindows)));
    ASSERT_TRUE(r) << c.tag << ": " << r.error().full_form();
    EXPECT_EQ(r->has_value(), c.newer) << c.tag;
    if (*r) {
      // The tag is handed on as received, so v0.0.9 keeps its v.
      EXPECT_EQ((*r)->tag_name, c.tag);
    }
  }
  // Older or equal: the assets are not looked at.
  auto older = check(feed(R"("0.0.7")", ""));
  // The same empty list under v0.0.9 gives kNoUpdateFile, so success here shows that the version
  // is judged before the assets.
  ASSERT_TRUE(older);
  EXPECT_FALSE(*older);
}

// The tag is neither trimmed nor normalized: the leading and the trailing space make it invalid
// and both reappear in the message. One lower-case v is the accepted prefix, so V and vv fail, and
// 0.9 fails for lack of a third number.
TEST(ReleaseFeed, AnInvalidTagIsNamedAsReceived) {
  for (const char* tag : {"V0.0.9", " 0.0.9", "0.0.9 ", "0.9", "vv0.0.9"}) {
    auto r = check(feed(std::string("\"") + tag + "\"", both(kWindows)));
    ASSERT_FALSE(r) << tag;
    EXPECT_EQ(r.error().chain()[0], std::string(kInvalidReleaseVersion) + tag);
    EXPECT_GE(r.error().chain().size(), 2u);
  }
}

TEST(ReleaseFeed, AssetsAreChosenByExactName) {
  // The first of two executables; a name in other letter case does not count.
  auto first =
      check(feed(R"("v0.0.9")",
                 asset("TARVO-windows-x64.exe") + "," + asset(kWindows, "https://h/1") + "," +
                     asset(kWindows, "https://h/2") + "," + asset(std::string(kWindows) + ".sig")));
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->file_url, "https://h/1");

  // The executable is reported before the signature: a lone .sig gives kNoUpdateFile, while a lone
  // executable gives kNoUpdateSignature.
  struct Case {
    std::string assets;
    const char* error;
  };
  for (const Case& c :
       {Case{asset("TARVO-windows-x64.exe"), kNoUpdateFile}, Case{"", kNoUpdateFile},
        Case{asset(std::string(kWindows) + ".sig"), kNoUpdateFile},
        Case{asset(kWindows), kNoUpdateSignature}, Case{both(kLinux), kNoUpdateFile}}) {
    auto r = check(feed(R"("v0.0.9")", c.assets));
    ASSERT_FALSE(r) << c.assets;
    EXPECT_EQ(r.error().full_form(), c.error) << c.assets;
  }
}

// The Windows pair comes first in the list, so a choice by position instead of by name would fail
// the Linux check.
TEST(ReleaseFeed, EachPlatformTakesItsOwnAsset) {
  const std::string assets = both(kWindows) + "," + both(kLinux);
  auto linux_update = check(feed(R"("v0.0.9")", assets), kLinux);
  ASSERT_TRUE(linux_update && *linux_update);
  EXPECT_EQ((*linux_update)->file_url, "https://h/tarvo-linux-x64");
  EXPECT_EQ((*linux_update)->signature_url, "https://h/tarvo-linux-x64.sig");
  // A platform without an asset of its own is offered nothing.
  auto none = check(feed(R"("v0.0.9")", assets), std::nullopt);
  // With a newer release this is an error, not the empty optional that an older release yields.
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().full_form(), kNoUpdateFile);
}

}  // namespace
}  // namespace tarvo::update
