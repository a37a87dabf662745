/*
 * Pins down the byte-level steps behind a login request, from digests, word splitting, xencode and
 * the custom Base64 up to the finished login values and addresses. The later tests build on the
 * earlier ones: derive_login_values turns a challenge and the account data into hmd5, info and
 * chksum, and login_url places those in the query. Expected results are mostly fixed strings, so a
 * change in any byte, order or escape shows up as a mismatch.
 */
#include "networking/srun/digest.h"
#include "networking/srun/login_fields.h"
#include "networking/srun/portal_base64.h"
#include "networking/srun/xencode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarvo::srun {
namespace {

// Makes binary output comparable as text. The size is passed along with the pointer, so zero bytes
// inside the data are kept.
std::string to_hex(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return std::string(hex_lower({data, bytes.size()}).view());
}

TEST(SrunDigest, HexLowerWritesTwoLowerDigitsPerByte) {
  const std::vector<std::uint8_t> bytes = {0x00, 0x0F, 0xAB, 0xFF, 0x10};
  EXPECT_EQ(hex_lower(bytes).view(), "000fabff10");
  EXPECT_EQ(hex_lower({}).view(), "");
}

struct HmacCase {
  std::string key;
  std::string message;
  std::string hex;
};

TEST(SrunDigest, HmacMd5MatchesKnownVectors) {
  // The keys lie on both sides of MD5's 64-byte block, because HMAC pads a shorter key with zeros
  // and replaces a longer one by its hash.
  const HmacCase cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      // 64 bytes is used as the key directly, 65 bytes is hashed first.
      {std::string(64, 'a'), "pw", "7f8ebf144bd753d124a18cef866a08dd"},
      {std::string(65, 'a'), "pw", "252aeb66a59e64a261fcb2e87c60b1dc"},
      {"abc", "pw", "842d5ef495d1c1e325d98f3747a78511"},
  };
  for (const auto& c : cases) EXPECT_EQ(hmac_md5_hex(c.key, c.message).view(), c.hex) << c.key;
}

TEST(SrunDigest, Sha1CoversThePiecesBackToBack) {
  // Piece boundaries leave no trace: "a", "" and "bc" hash like "abc", and no pieces at all hash
  // like the empty string.
  EXPECT_EQ(sha1_hex({"a", "", "bc"}).view(), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(sha1_hex({}).view(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(SrunXencode, SplitsBytesIntoLittleEndianWords) {
  // The first byte is the lowest: 61 62 63 becomes 0x00636261, with the missing fourth byte as
  // zero. The flag appends the length in bytes, here 3, as a further word.
  EXPECT_EQ(bytes_to_le_words("abc", true), (std::vector<std::uint32_t>{0x00636261, 3}));
  EXPECT_EQ(bytes_to_le_words("\x01\x02\x03\x04", false), (std::vector<std::uint32_t>{0x04030201}));
  EXPECT_EQ(bytes_to_le_words("", false), std::vector<std::uint32_t>{});
  // With the flag set even empty input gives one word, its length 0.
  EXPECT_EQ(bytes_to_le_words("", true), std::vector<std::uint32_t>{0});
  // The explicit length is needed because the literal contains zero bytes that would otherwise end
  // it.
  EXPECT_EQ(bytes_to_le_words(std::string_view("\xFF\x00\x00\x00\x01", 5), false),
            (std::vector<std::uint32_t>{0x000000FF, 0x01}));
}

TEST(SrunXencode, CycleCountFollowsTheWordCount) {
  // The expected values follow 6 + 52 / words in integer division: 26 words give 6 + 2 = 8, 27
  // give 6 + 1 = 7, and from 53 on the quotient is 0, leaving 6.
  const std::pair<std::size_t, std::uint32_t> cases[] = {{1, 58}, {2, 32}, {26, 8},  {27, 7},
                                                         {52, 7}, {53, 6}, {1000, 6}};
  for (const auto& [words, cycles] : cases) EXPECT_EQ(xencode_cycles(words), cycles) << words;
}

TEST(SrunXencode, MatchesKnownVectors) {
  // An empty message still yields four bytes, since the length word is encoded too.
  EXPECT_EQ(to_hex(xencode("", "").view()), "92ca56e0");
  EXPECT_EQ(to_hex(xencode("abc", "key").view()), "7ff1f5a34c685b5c");
  // 100 bytes make 25 words, and the length word brings it to 26, so 104 bytes come out.
  EXPECT_EQ(xencode(std::string(100, 'x'), "k").size(), 104u);
}

TEST(SrunXencode, ReadsOnlyTheFirstFourKeyWords) {
  const std::string message = "{\"username\":\"u\"}";
  // A short key is padded with zero words; a long one is cut after sixteen bytes.
  EXPECT_EQ(xencode(message, "ab").view(),
            xencode(message, std::string_view("ab\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16)).view());
  EXPECT_EQ(xencode(message, "0123456789abcdefWXYZ").view(),
            xencode(message, "0123456789abcdef").view());
  // Changing the sixteenth byte changes the result, so the cut is not made any earlier.
  EXPECT_NE(xencode(message, "0123456789abcdeF").view(),
            xencode(message, "0123456789abcdef").view());
}

TEST(SrunBase64, EncodesWithThePortalAlphabet) {
  // Bit grouping and padding are those of ordinary Base64; only the symbols differ. "a" is 0x61,
  // which splits into the indexes 24 and 16, written Z and +. Index 0 is L and index 63 is A, as
  // the zero byte and the three 0xFF bytes show.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {std::string(1, '\0'), "LL=="},
      {"a", "Z+=="},
      {"ab", "Za2="},
      {"abc", "ZaRk"},
      {"abcd", "ZaRk1L=="},
      {"\xFF\xFF\xFF", "AAAA"},
  };
  for (const auto& [in, out] : cases) {
    auto encoded = srun_base64(in);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->view(), out) << in.size();
  }
}

TEST(SrunBase64, RejectsABadAlphabet) {
  const std::string good(kPortalBase64Alphabet);
  // Each entry breaks the alphabet in one way. A repeated character would make two indexes look
  // the same, and the padding symbol could not be told from real data.
  const std::string cases[] = {
      good.substr(1),                // 63 characters
      good + "!",                    // 65 characters
      "=" + good.substr(1),          // the padding symbol
      good.substr(0, 63) + good[0],  // a repeated character
      "\x7F" + good.substr(1),       // not printable
      "\xC3" + good.substr(1),       // not ASCII
  };
  for (const auto& alphabet : cases) {
    auto built = PortalBase64::build(alphabet);
    ASSERT_FALSE(built) << alphabet;
    EXPECT_EQ(built.error().short_form(), "教工区认证使用的 Base64 字符集无效");
    // Two levels: the shared text checked above and a cause beneath it that short_form leaves out.
    EXPECT_EQ(built.error().chain().size(), 2u);
  }
  EXPECT_TRUE(PortalBase64::build(good));
}

TEST(SrunInfo, WritesTheFiveMembersInOrderWithoutSpaces) {
  EXPECT_EQ(build_info_json("u", "pw", "1.2.3.4", "1").view(),
            R"({"username":"u","password":"pw","ip":"1.2.3.4","acid":"1","enc_ver":"srun_bx1"})");
}

TEST(SrunInfo, EscapesOnlyQuotesBackslashesAndControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\"b", R"("a\"b")"},
      {"a\\b", R"("a\\b")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"a/b\x7F", "\"a/b\x7F\""},
      {"\xE5\xAD\xA6\xE7\x94\x9F", "\"\xE5\xAD\xA6\xE7\x94\x9F\""},
  };
  for (const auto& [account, written] : cases) {
    const auto json = build_info_json(account, "", "", "");
    EXPECT_EQ(json.view(), "{\"username\":" + written +
                               R"(,"password":"","ip":"","acid":"","enc_ver":"srun_bx1"})");
  }
}

// The first row holds the inputs in the argument order of derive_login_values, the second the
// results expected from them.
struct LoginVector {
  std::string challenge, account, password, client_ip, ac_id;
  std::string hmd5, info, chksum;
};

// The first hmd5 equals the HMAC case above with key "abc" and message "pw": the challenge is the
// key and the password the message. The second challenge has 64 characters, exactly one MD5 block.
const LoginVector kVectors[] = {
    {"abc", "u", "pw", "1.2.3.4", "1", "842d5ef495d1c1e325d98f3747a78511",
     "{SRBX1}qV3S1T+J8BcZZmzEH+LcjPy7CJDF22DrREE42pB8DfbOJrApXC5C+91GjJ3RLKW2dPI4MWmXjg4eazVu993"
     "neGnidaLuplC7oLazhgk/foO61O6+",
     "999d8abaeec17330d60391703157bcc3d9573cf2"},
    {"8f2d0b6e1c3a5f7d9e4b2a1c0d3e5f7a8b9c0d1e2f3a4b5c6d7e8f9a0b1c2d3e", "20230001", "P@ss word&1",
     "10.20.30.40", "1", "c5baeacdd5f692aeb0229d8e5772f1cf",
     "{SRBX1}tjTZRtAfoI9hLuzeL3vbICBoikqZPPZ4xsDGnyeXsVlRSDeemz0eHSzi9n5F4fvU3vgx8vYwUJYIza/H5d/"
     "2aTG5azWDHgCWnR0kREER3yS1dasWUWv4ZEkO7FArJpoMnx6nwznxkEZ=",
     "2aa78f022907e5543809450cedf760228b998c75"},
};

TEST(SrunLoginValues, MatchKnownVectors) {
  for (const auto& v : kVectors) {
    auto values = derive_login_values(v.challenge, v.account, v.password, v.client_ip, v.ac_id);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->hmd5.view(), v.hmd5);
    // The password field carries the digest behind a literal {MD5} prefix, not the password
    // itself.
    EXPECT_EQ(values->password_value.view(), "{MD5}" + v.hmd5);
    EXPECT_EQ(values->info.view(), v.info);
    EXPECT_EQ(values->chksum.view(), v.chksum);
  }
}

TEST(SrunLoginValues, ChecksumCoversTheFourteenPiecesInOrder) {
  const std::string c = "ch";
  const auto chksum = build_chksum(c, "acct", "h", "7", "1.2.3.4", "{SRBX1}i");
  // The challenge stands before each of the seven values, giving fourteen pieces. 200 and 1 are
  // not arguments; they are the same values that the login address sends as n and type.
  const std::string joined =
      c + "acct" + c + "h" + c + "7" + c + "1.2.3.4" + c + "200" + c + "1" + c + "{SRBX1}i";
  EXPECT_EQ(chksum.view(), sha1_hex({joined}).view());
  // Altering one fixed piece must change the digest, which shows that the 200 is really covered.
  std::string other_n = joined;
  other_n.replace(other_n.find("200"), 3, "201");
  EXPECT_NE(chksum.view(), sha1_hex({other_n}).view());
  EXPECT_NE(chksum.view(), build_chksum(c, "acct", "h", "7", "1.2.3.5", "{SRBX1}i").view());
}

TEST(SrunRequests, ChallengeAddressEncodesTheAccountAndAddress) {
  // Form encoding applies: a space becomes + and & becomes %26. An empty address still leaves
  // "ip=" in the query.
  EXPECT_EQ(challenge_url("portal.test", "a b&c", ""),
            "https://portal.test/cgi-bin/get_challenge?username=a+b%26c&ip=");
  EXPECT_EQ(challenge_url("portal.test", "20230001", "10.20.30.40"),
            "https://portal.test/cgi-bin/get_challenge?username=20230001&ip=10.20.30.40");
}

TEST(SrunRequests, LoginAddressHasTheTwelvePairsInOrder) {
  const auto& v = kVectors[1];
  auto values = derive_login_values(v.challenge, v.account, v.password, v.client_ip, v.ac_id);
  ASSERT_TRUE(values);
  // The fields are passed as views into values, which must therefore outlive the call. Braces,
  // slashes and the equals sign of the Base64 text have to be percent-encoded, or the query would
  // no longer carry the info that the checksum covers.
  const auto url =
      login_url("portal.test", {v.account, values->password_value.view(), v.ac_id, v.client_ip,
                                values->chksum.view(), values->info.view()});
  EXPECT_EQ(url.view(),
            "https://portal.test/cgi-bin/srun_portal?action=login&username=20230001&password="
            "%7BMD5%7Dc5baeacdd5f692aeb0229d8e5772f1cf&ac_id=1&ip=10.20.30.40&chksum="
            "2aa78f022907e5543809450cedf760228b998c75&info=%7BSRBX1%7DtjTZRtAfoI9hLuzeL3vbICBoik"
            "qZPPZ4xsDGnyeXsVlRSDeemz0eHSzi9n5F4fvU3vgx8vYwUJYIza%2FH5d%2F2aTG5azWDHgCWnR0kREER3y"
            "S1dasWUWv4ZEkO7FArJpoMnx6nwznxkEZ%3D&n=200&type=1&os=Windows&name=Windows&"
            "double_stack=0");
}

}  // namespace
}  // namespace tarvo::srun
