//===- WebLinkProtocolTest.cpp - Tests of value scaling on the wire -------===//

#include "weblink/WebLinkProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace weblink;

namespace {

// Values go on the wire as fixed-point integers with four decimals. The product is cut toward
// zero, so -0.12345 becomes -1234.5 and then -1234, where rounding down would give -1235.
// Out-of-range values and infinities clamp to the limits of the target type, and NaN becomes 0.
TEST(WebLinkProtocolTest, ValuesScaleTruncatedAndSaturated) {
  struct Case {
    double value;
    int32_t int32;
    int16_t int16;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.12345, 1234, 1234},
      {-0.12345, -1234, -1234},
      {-0.00009, 0, 0},
      {5.0, 50000, 32767},     // saturates instead of wrapping to -15536
      {-5.0, -50000, -32768},
      {3.2767, 32767, 32767},
      {1e12, std::numeric_limits<int32_t>::max(), 32767},
      {-1e12, std::numeric_limits<int32_t>::min(), -32768},
      {inf, std::numeric_limits<int32_t>::max(), 32767},
      {-inf, std::numeric_limits<int32_t>::min(), -32768},
      {std::nan(""), 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ScaleToInt32(c.value), c.int32) << c.value;
    EXPECT_EQ(ScaleToInt16(c.value), c.int16) << c.value;
  }
  EXPECT_DOUBLE_EQ(Unscale(1234), 0.1234);
  // The 16-bit form cannot carry 5.0: 50000 clamps to 32767, which unscales to 3.2767.
  EXPECT_DOUBLE_EQ(Unscale(ScaleToInt16(5.0)), 3.2767);
}

TEST(WebLinkProtocolTest, LittleEndianRoundTrip) {
  uint8_t bytes[4];
  PutLe32(bytes, 0x10203040u);
  // Checking single bytes pins the order; a round trip alone would also pass if both functions
  // were big-endian.
  EXPECT_EQ(bytes[0], 0x40);
  EXPECT_EQ(bytes[3], 0x10);
  EXPECT_EQ(GetLe32(bytes), 0x10203040);
  // -2 is stored as 0xFFFE, so the read must restore the sign instead of returning 65534.
  PutLe16(bytes, uint16_t(int16_t(-2)));
  EXPECT_EQ(GetLe16(bytes), -2);
}

TEST(WebLinkProtocolTest, ExactLengthsOfNeuronMessages) {
  EXPECT_EQ(RequiredDataLength(WL_NEURON_STATE, true), 4);
  EXPECT_EQ(RequiredDataLength(WL_NEURON_STEP_VALUE, true), 4);
  EXPECT_EQ(RequiredDataLength(WL_EXTERN_VALUE, false), 4);
  EXPECT_EQ(RequiredDataLength(WL_EXTERN_NO_VALUE, false), 0);
  EXPECT_EQ(RequiredDataLength(WL_EXTERN_STEP_VALUE, false), 4);
  EXPECT_EQ(RequiredDataLength(WL_EXTERN_VALUE16, false), 2);
  EXPECT_EQ(RequiredDataLength(WL_REQ_SUBSCRIBE, true), 0);
  EXPECT_EQ(RequiredDataLength(WL_PING, false), 0);
  // -1 means no length is defined for this combination, unlike 0, which requires empty data.
  EXPECT_EQ(RequiredDataLength(WL_PING_ACK, false), -1);
  EXPECT_EQ(RequiredDataLength(99, false), -1);
}

} // namespace
