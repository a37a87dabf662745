/*
 * Pins down the byte layout of IPC requests and responses, in both directions. Two parameterized
 * suites decode hand-written payloads and compare either the decoded message or the exact error
 * text; in their tables an empty optional marks a payload that must be refused. The encoding tests
 * then fix the bytes produced and the sizes at which a message stops fitting into a frame.
 */
#include "ipc/ipc_message.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo::ipc {
namespace {

constexpr const char* kEnd = "Hit the end of buffer, expected more data";
constexpr const char* kVarint =
    "Found a varint that didn't terminate. Is the usize too big for this platform?";
constexpr const char* kTrailing = "unexpected trailing bytes in IPC frame";
constexpr const char* kUnknown = "IPC message holds an unknown variant";

// A payload is the command's index, a varint count and that many argument bytes, with nothing
// after them.
struct RequestCase {
  Bytes payload;
  std::optional<IpcCommand> command;  // nothing: the decode fails with `error`
  Bytes args;
  std::string error;
};

class DecodeRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(DecodeRequest, GivesTheCommandOrTheFailure) {
  const auto& c = GetParam();
  auto r = decode_ipc_request(c.payload);
  if (c.command) {
    ASSERT_TRUE(r) << r.error().full_form();
    EXPECT_EQ(r->command, *c.command);
    EXPECT_EQ(r->args, c.args);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().io_kind(), IoKind::InvalidData);
    EXPECT_EQ(r.error().full_form(), c.error);
  }
}

// In {0x01, 0x05, 0x41} five bytes are announced and one is there, hence kEnd. The ten-byte count
// fails because nine bytes of seven bits carry 63 bits, which leaves one bit for the tenth, and
// 0x02 lies above it.
INSTANTIATE_TEST_SUITE_P(
    Payloads, DecodeRequest,
    testing::Values(
        RequestCase{{0x01, 0x00}, IpcCommand::Execute, {}, ""},
        RequestCase{{0x02, 0x00}, IpcCommand::Activate, {}, ""},
        RequestCase{{0x02, 0x02, 0x61, 0x62}, IpcCommand::Activate, {0x61, 0x62}, ""},
        // A longer form of the count than needed is still read.
        RequestCase{{0x01, 0x80, 0x00}, IpcCommand::Execute, {}, ""},
        RequestCase{{0x00, 0x00}, {}, {}, kUnknown}, RequestCase{{0x03, 0x00}, {}, {}, kUnknown},
        RequestCase{{0xFF, 0x00}, {}, {}, kUnknown}, RequestCase{{}, {}, {}, kEnd},
        RequestCase{{0x01}, {}, {}, kEnd}, RequestCase{{0x01, 0x00, 0x00}, {}, {}, kTrailing},
        RequestCase{{0x01, 0x05, 0x41}, {}, {}, kEnd},
        RequestCase{
            {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, {}, {}, kVarint}));

struct ResponseCase {
  Bytes payload;
  std::optional<IpcResponse> response;
  std::string error;
};

class DecodeResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P(DecodeResponse, GivesTheResponseOrTheFailure) {
  const auto& c = GetParam();
  auto r = decode_ipc_response(c.payload);
  if (c.response) {
    ASSERT_TRUE(r) << r.error().full_form();
    // Must be an ASSERT: std::get below throws when the body holds the other alternative.
    ASSERT_EQ(r->is_ok(), c.response->is_ok());
    if (r->is_ok()) {
      EXPECT_EQ(std::get<IpcResponse::Ok>(r->body).value,
                std::get<IpcResponse::Ok>(c.response->body).value);
    } else {
      EXPECT_EQ(std::get<IpcResponse::Err>(r->body).text,
                std::get<IpcResponse::Err>(c.response->body).text);
    }
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().io_kind(), IoKind::InvalidData);
    EXPECT_EQ(r.error().full_form(), c.error);
  }
}

// 0x81, 0x00 reads as index 1: the low seven bits give 1 and the high bit asks for another byte,
// which adds nothing. In the last case four bytes carry 28 bits and 0x10 in the fifth would set
// bit 32, too much for a 32-bit index. The bytes 0xFF, 0xFE pass as the value of an Ok but are
// refused as the text of an Err, which must be UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Payloads, DecodeResponse,
    testing::Values(ResponseCase{{0x00, 0x00}, IpcResponse::ok(), ""},
                    ResponseCase{{0x00, 0x02, 0xFF, 0xFE}, IpcResponse::ok({0xFF, 0xFE}), ""},
                    ResponseCase{{0x01, 0x03, 0x61, 0x62, 0x63}, IpcResponse::err("abc"), ""},
                    // The index is a varint when read, whatever its length.
                    ResponseCase{{0x81, 0x00, 0x00}, IpcResponse::err(""), ""},
                    ResponseCase{{0x01, 0x02, 0xFF, 0xFE}, {}, "Tried to parse invalid utf-8"},
                    ResponseCase{{0x01, 0x04, 0x61}, {}, kEnd},
                    ResponseCase{{0x02, 0x00}, {}, kUnknown},
                    ResponseCase{{0x00, 0x00, 0xFF}, {}, kTrailing}, ResponseCase{{}, {}, kEnd},
                    ResponseCase{{0x80, 0x80, 0x80, 0x80, 0x10}, {}, kVarint}));

// The decoders also accept longer varints, so the short form has to be checked on the written
// bytes; a round trip would not reveal a longer one.
TEST(EncodeIpc, WritesTheShortestForms) {
  auto activate = encode_ipc_request({IpcCommand::Activate, {}});
  auto execute = encode_ipc_request({IpcCommand::Execute, {}});
  auto ok = encode_ipc_response(IpcResponse::ok());
  auto err = encode_ipc_response(IpcResponse::err("abc"));
  ASSERT_TRUE(activate && execute && ok && err);
  EXPECT_EQ(*activate, (Bytes{0x02, 0x00}));
  EXPECT_EQ(*execute, (Bytes{0x01, 0x00}));
  EXPECT_EQ(*ok, (Bytes{0x00, 0x00}));
  EXPECT_EQ(*err, (Bytes{0x01, 0x03, 0x61, 0x62, 0x63}));
}

TEST(EncodeIpc, ResponseTextsUpToTheFrameLimit) {
  // One index byte and a four-byte length leave 8,388,603 bytes of text.
  auto largest = encode_ipc_response(IpcResponse::err(std::string(8'388'603, 'a')));
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->size(), kMaxIpcPayload);
  // One byte more makes 1 + 4 + 8,388,604 = 8,388,609, just over the limit.
  auto over = encode_ipc_response(IpcResponse::err(std::string(8'388'604, 'a')));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().io_kind(), IoKind::InvalidData);
  EXPECT_EQ(over.error().full_form(), "IPC frame is too large");
}

// Two checks apply, told apart by their texts: first the arguments alone against kMaxIpcPayload,
// then the encoded whole. Arguments of 8,388,604 bytes pass the first, but the index byte and the
// four-byte count bring them to 8,388,609, so the second refuses them. At 8,388,603 the result
// fills the limit exactly.
TEST(EncodeIpc, RequestArgumentLimitsComeInOrder) {
  auto payload_too_large = encode_ipc_request({IpcCommand::Execute, Bytes(kMaxIpcPayload + 1)});
  ASSERT_FALSE(payload_too_large);
  EXPECT_EQ(payload_too_large.error().full_form(), "IPC payload is too large");
  auto frame_too_large = encode_ipc_request({IpcCommand::Execute, Bytes(8'388'604)});
  ASSERT_FALSE(frame_too_large);
  EXPECT_EQ(frame_too_large.error().full_form(), "IPC frame is too large");
  auto fits = encode_ipc_request({IpcCommand::Execute, Bytes(8'388'603)});
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->size(), kMaxIpcPayload);
}

}  // namespace
}  // namespace tarvo::ipc
