//===- DleFramingTest.cpp - Tests of the DLE frame codec ------------------===//

#include "platform/DleFraming.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

/// Feeds \p stream to \p parser and returns every body it completed.
std::vector<Bytes> ParseAll(CDleFrameParser &parser, const Bytes &stream) {
  std::vector<Bytes> bodies;
  size_t position = 0;
  // The position carries over between calls, so each call resumes behind the frame just completed;
  // its body is stored before parsing goes on.
  while (parser.FeedUntilFrame(stream.data(), stream.size(), &position))
    bodies.push_back(parser.GetBody());
  return bodies;
}

Bytes Frame(const Bytes &body) {
  Bytes out;
  DleAppendFrame(body.data(), body.size(), out);
  return out;
}

TEST(DleFramingTest, DleBytesGoOutDoubledAndReadBack) {
  // A WebLink body of kind 1 with publisher ID 16: the ID's low byte is DLE.
  const Bytes body = {0x01, 0x10, 0x00, 0x00, 0x00, 0xFE};
  const Bytes frame = Frame(body);
  // Six body bytes become eleven: two to open, two to close, and one more for the doubled 0x10.
  EXPECT_EQ(frame, (Bytes{0x10, 0x02, 0x01, 0x10, 0x10, 0x00, 0x00, 0x00, 0xFE, 0x10, 0x03}));

  CDleFrameParser parser(100);
  const auto bodies = ParseAll(parser, frame);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], body);
}

TEST(DleFramingTest, EncodeRefusesTooSmallBuffer) {
  // A body of nothing but DLE is the worst case: 10 bytes doubled plus 4 for the marks fill the
  // maximum of 24 exactly. One byte less of room gives 0, not a partial length.
  const Bytes body(10, kDle);
  uint8_t out[DleMaxFrameSize(10)];
  EXPECT_EQ(DleEncodeFrame(body.data(), body.size(), out, sizeof out), sizeof out);
  EXPECT_EQ(DleEncodeFrame(body.data(), body.size(), out, sizeof out - 1), 0u);
}

TEST(DleFramingTest, HundredByteBodyPassesAndLongerIsDroppedBeforeNextFrame) {
  // The values 0..99 include 0x10 once, so 101 bytes travel between the marks. The frame still
  // passes, because the limit of 100 counts decoded bytes.
  Bytes full(100);
  for (size_t i = 0; i < full.size(); ++i)
    full[i] = uint8_t(i);
  Bytes tooLong(101, 0x55);
  const Bytes next = {0x02, 0x42};

  Bytes stream = Frame(full);
  const Bytes dropped = Frame(tooLong);
  stream.insert(stream.end(), dropped.begin(), dropped.end());
  const Bytes last = Frame(next);
  stream.insert(stream.end(), last.begin(), last.end());

  CDleFrameParser parser(100);
  const auto bodies = ParseAll(parser, stream);
  // Three frames give two bodies: the 101-byte one completes nothing, and the parser still picks
  // up the start of the frame after it.
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], full);
  EXPECT_EQ(bodies[1], next);
}

TEST(DleFramingTest, ReceiveRules) {
  struct Case {
    const char *what;
    Bytes stream;
    std::vector<Bytes> bodies;
  };
  // Outside a frame, 10 10 02 opens one: the first DLE sets the escape, the second leaves it set,
  // and 02 is then read as the start mark.
  const Case cases[] = {
      {"garbage before the first frame is ignored",
       {0x41, 0x03, 0x02, 0x10, 0x41, 0x10, 0x02, 0x07, 0x10, 0x03},
       {{0x07}}},
      {"DLE STX inside a frame restarts it",
       {0x10, 0x02, 0x01, 0x02, 0x10, 0x02, 0x09, 0x10, 0x03},
       {{0x09}}},
      {"an empty body completes nothing and the frame goes on",
       {0x10, 0x02, 0x10, 0x03, 0x05, 0x06, 0x10, 0x03},
       {{0x05, 0x06}}},
      {"STX and ETX without DLE are body bytes",
       {0x10, 0x02, 0x02, 0x03, 0x10, 0x03},
       {{0x02, 0x03}}},
      {"DLE before another byte drops the DLE",
       {0x10, 0x02, 0x10, 0x41, 0x10, 0x03},
       {{0x41}}},
      {"DLE DLE outside a frame keeps the escape pending",
       {0x10, 0x10, 0x02, 0x08, 0x10, 0x03},
       {{0x08}}},
      {"ETX after DLE outside a frame is ignored",
       {0x10, 0x03, 0x10, 0x02, 0x04, 0x10, 0x03},
       {{0x04}}},
      {"two frames back to back",
       {0x10, 0x02, 0x01, 0x10, 0x03, 0x10, 0x02, 0x02, 0x10, 0x03},
       {{0x01}, {0x02}}},
  };
  for (const Case &c : cases) {
    // A new parser for each case, so no open frame or pending escape leaks into the next.
    CDleFrameParser parser(100);
    EXPECT_EQ(ParseAll(parser, c.stream), c.bodies) << c.what;
  }
}

TEST(DleFramingTest, FramesSplitAcrossReadsComplete) {
  // On the wire the body ends as 10 10 10 03: the first two are one data byte, the third belongs
  // to the end mark. A parser that looked for 10 03 without tracking pairs could not tell these
  // apart in general.
  const Bytes body = {0x10, 0x20, 0x10};
  const Bytes frame = Frame(body);
  CDleFrameParser parser(100);
  size_t completed = 0;
  // Fed one byte at a time, so the escape state has to survive between calls, also in the middle
  // of a doubled DLE.
  for (uint8_t byte : frame)
    if (parser.Feed(byte)) {
      ++completed;
      EXPECT_EQ(parser.GetBody(), body);
    }
  EXPECT_EQ(completed, 1u);
  EXPECT_FALSE(parser.IsInFrame());
}

} // namespace
