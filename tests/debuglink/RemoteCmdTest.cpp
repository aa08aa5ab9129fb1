//===- RemoteCmdTest.cpp - Tests of the debugger link's messages ----------===//

#include "debuglink/RemoteCmd.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

/// A reader that only reads arguments (the decoding rules of each program
/// sit above it).
class CReader : public CRemoteCmdIncoming {
public:
  using CRemoteCmdIncoming::CRemoteCmdIncoming;
  bool Decode() override { return false; }
};

TEST(RemoteCmdTest, ValuesAreReadLittleEndianAndFailAtTheEnd) {
  // The first two bytes are the direction, which the reader skips: the first GetU16 takes 34 12
  // and gives 0x1234. The final 'x' has no NUL after it.
  const Bytes frame = {0x01, 0x00, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB, 'h', 'i', 0x00, 'x'};
  CReader reader(frame);
  uint16_t word = 0;
  uint32_t value = 0;
  uint8_t byte = 0;
  std::string text = "old";
  ASSERT_TRUE(reader.GetU16(word));
  EXPECT_EQ(word, 0x1234);
  ASSERT_TRUE(reader.GetU32(value));
  EXPECT_EQ(value, 0x12345678u);
  ASSERT_TRUE(reader.GetByte(byte));
  EXPECT_EQ(byte, 0xAB);
  ASSERT_TRUE(reader.GetString(text));
  EXPECT_EQ(text, "hi");
  EXPECT_FALSE(reader.IsAtEnd());
  // A failed number read consumes nothing, so the 'x' is still there for GetString below.
  EXPECT_FALSE(reader.GetU16(word)) << "one byte left";
  EXPECT_FALSE(reader.GetU32(value));
  // A failed GetString differs: it replaces the old text with what it found and moves to the end.
  EXPECT_FALSE(reader.GetString(text)) << "no NUL before the end";
  EXPECT_EQ(text, "x");
  EXPECT_TRUE(reader.IsAtEnd());
  EXPECT_FALSE(reader.GetByte(byte));
}

TEST(RemoteCmdTest, FramesShorterThanAHeaderHaveNoDirection) {
  // The 7 shows that a failed peek leaves the caller's variable alone.
  uint16_t direction = 7;
  // Three bytes hold a whole direction but not the code after it, so they are refused.
  EXPECT_FALSE(CRemoteCmdIncoming::PeekDirection({0x01, 0x00, 0x00}, direction));
  EXPECT_EQ(direction, 7);
  EXPECT_TRUE(CRemoteCmdIncoming::PeekDirection({0x01, 0x00, 0x00, 0x00}, direction));
  EXPECT_EQ(direction, RDL_DIR_DEBUGGER);
  // Shorter than the direction the reader skips; reads must still fail, not run past the end.
  const Bytes tiny = {0x01};
  CReader reader(tiny);
  uint16_t word = 0;
  EXPECT_FALSE(reader.GetU16(word));
}

TEST(RemoteCmdTest, SignaturesFollowTheCodeTablesAndEndThere) {
  // An empty signature means a known code without arguments; nullptr means a code past the table.
  EXPECT_STREQ(RemoteDebuggerCmdSignature(RDC_HELLO), "");
  EXPECT_STREQ(RemoteDebuggerCmdSignature(RDC_ADD_BREAKPOINT), "sl");
  EXPECT_STREQ(RemoteDebuggerCmdSignature(RDC_EVALUATE), "sb");
  EXPECT_EQ(RemoteDebuggerCmdSignature(RDC_COUNT), nullptr);
  EXPECT_STREQ(RemoteKelvanorCmdSignature(RKC_STATE), "wbbb");
  EXPECT_STREQ(RemoteKelvanorCmdSignature(RKC_VALUE), "sbbs");
  EXPECT_STREQ(RemoteKelvanorCmdSignature(RKC_BREAKPOINT_MOVED), "sll");
  EXPECT_EQ(RemoteKelvanorCmdSignature(RKC_COUNT), nullptr);

  // Direction 0, code 10, then string, byte, byte, string.
  const Bytes value = {0x00, 0x00, 0x0A, 0x00, 'n', 0x00, 0x01, 0x01, 'v', 0x00};
  CReader reader(value);
  uint16_t code = 0;
  ASSERT_TRUE(reader.GetU16(code));
  SRemoteArguments args;
  ASSERT_TRUE(reader.ReadArguments(RemoteKelvanorCmdSignature(code), args));
  EXPECT_TRUE(reader.IsAtEnd());
  // Arguments are gathered by type, each list in frame order.
  EXPECT_EQ(args.strings, (std::vector<std::string>{"n", "v"}));
  EXPECT_EQ(args.bytes, (Bytes{1, 1}));
}

TEST(RemoteCmdTest, OutgoingMessagesStartWithDirectionAndCode) {
  CRemoteCmdOutgoing message(RDL_DIR_DEBUGGER, RDC_ADD_BREAKPOINT);
  // The explicit length 3 keeps the NUL inside the std::string.
  message.PutString(std::string("a\0b", 3)); // a text stops at its NUL
  // 70000 is 0x00011170, so it leaves as 70 11 01 00.
  message.PutU32(70000);
  EXPECT_EQ(message.GetMessage(), (Bytes{0x01, 0x00, 0x0B, 0x00, 'a', 0x00, 0x70, 0x11, 0x01, 0x00}));
  const Bytes taken = message.TakeMessage();
  EXPECT_EQ(taken.size(), 10u);
}

} // namespace
