//===- WebLinkProtocol.h - WebLink message codes and value scaling -*- C++ -*-===//
//
// The numbers of the WebLink wire protocol: body kinds, message types on the
// server and neuron channels, capability bits and the owner-window notices;
// and the helpers that put values on the wire. Bodies are 1..100 bytes, every
// multi-byte integer is little-endian, and a real value travels as the value
// times 10000, truncated toward zero. Scaling saturates at the limits of the
// wire integer (an activation of 5.0 on an int16 field goes out as 32767) and
// sends NaN as 0, so no conversion overflows.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/DleFraming.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace weblink {

/// The largest message body, kind byte and publisher ID included.
inline constexpr size_t kMaxBody = 100;
/// Lifetime of a pending request, in seconds.
inline constexpr uint16_t kRequestLifetime = 30;
/// Interval of the request time-out sweep, in milliseconds.
inline constexpr unsigned kSweepIntervalMs = 5000;
/// How long a peer that connected here has to answer the greeting (the
/// server's requests of its name and capabilities) before its connection
/// is closed, in milliseconds (CExtInterface::SetGreetingTimeout).
inline constexpr unsigned kGreetingTimeoutMs = 5000;
/// A connection is closed after this many frames in a row that the
/// protocol drops (no type, another kind, no such publisher, an unknown
/// server type).
inline constexpr unsigned kMaxDroppedFramesInRow = 1000;
/// A connection is closed when more bytes than this arrive after the last
/// frame the protocol took: as many as kMaxDroppedFramesInRow of the
/// largest frames. Bytes that make no frame, frames too long and a frame
/// that never ends count, so a peer that sends nothing of use cannot keep
/// its connection by sending no whole frames.
inline constexpr size_t kMaxUnusedBytes = kMaxDroppedFramesInRow * DleMaxFrameSize(kMaxBody);
/// Capacity of a connection's send ring and receive buffer.
inline constexpr size_t kSendRingSize = 2040000;

// Body kinds (the first body byte).
inline constexpr uint8_t WL_KIND_SERVER = 0;
inline constexpr uint8_t WL_KIND_PUBLIC = 1;
inline constexpr uint8_t WL_KIND_EXTERN = 2;

// Requests: the same codes on the server and the neuron channels.
inline constexpr uint8_t WL_REQ_CONNECT = 0; ///< never sent: a connect outstanding
inline constexpr uint8_t WL_REQ_VALUE = 64;
inline constexpr uint8_t WL_REQ_SUBSCRIBE = 65;
inline constexpr uint8_t WL_REQ_STEP_VALUE = 66;
inline constexpr uint8_t WL_REQ_NAME = 64;
inline constexpr uint8_t WL_REQ_CAPS = 65;
inline constexpr uint8_t WL_REQ_NEURON_COUNT = 66;
inline constexpr uint8_t WL_REQ_NEURON_INFO = 67;
inline constexpr uint8_t WL_REQ_ALL_NEURON_INFOS = 68;
inline constexpr uint8_t WL_PING = 0xFE;
inline constexpr uint8_t WL_PING_ACK = 0xFF;

// Answers and notices on the server channel (kind 0).
inline constexpr uint8_t WL_NAME = 1;
inline constexpr uint8_t WL_CAPS = 2;
inline constexpr uint8_t WL_NEURON_COUNT = 3;
inline constexpr uint8_t WL_NEURON_INFO = 4;
inline constexpr uint8_t WL_TEACH_SYNC = 5;
inline constexpr uint8_t WL_TEACH_SYNC_ACK = 6;
inline constexpr uint8_t WL_TEACH_STARTED = 7;
inline constexpr uint8_t WL_TEACH_STOPPED = 8;
inline constexpr uint8_t WL_THINK_STARTED = 9;
inline constexpr uint8_t WL_THINK_STOPPED = 10;
inline constexpr uint8_t WL_THINK_START = 11;
inline constexpr uint8_t WL_THINK_SYNC = 12;
inline constexpr uint8_t WL_THINK_SYNC_ACK = 13;

/// Sent by a server to a peer it closes at once because its limit of
/// connections is reached (int32 limit), so that a peer of this program can
/// say so. Not one of the protocol's types: other peers ignore it.
inline constexpr uint8_t WL_LIMIT_REACHED = 80;

/// Whether \p type is a message type of the server channel (its requests,
/// answers and notices); others are dropped.
constexpr bool IsServerMessageType(uint8_t type) {
  return (type >= WL_NAME && type <= WL_THINK_SYNC_ACK) ||
         (type >= WL_REQ_NAME && type <= WL_REQ_ALL_NEURON_INFOS);
}

// Sent by a public neuron (kind 1).
inline constexpr uint8_t WL_NEURON_STATE = 1;
inline constexpr uint8_t WL_NEURON_STEP_VALUE = 2;

// Sent by an external neuron (kind 2).
inline constexpr uint8_t WL_EXTERN_VALUE = 1;
inline constexpr uint8_t WL_EXTERN_NO_VALUE = 2;
inline constexpr uint8_t WL_EXTERN_STEP_VALUE = 3;
inline constexpr uint8_t WL_EXTERN_VALUE16 = 4;

// Capability bits of the server channel's capability word.
inline constexpr uint32_t WL_CAP_TEACH_SYNC_PROVIDE = 1u << 0;
inline constexpr uint32_t WL_CAP_TEACH_SYNC = 1u << 1;
inline constexpr uint32_t WL_CAP_EXTERN_STEP_VALUE = 1u << 2;
inline constexpr uint32_t WL_CAP_PUBLIC_STEP_VALUE = 1u << 3;
inline constexpr uint32_t WL_CAP_TEACH_NOTICE = 1u << 4;
inline constexpr uint32_t WL_CAP_THINK_NOTICE = 1u << 5;
inline constexpr uint32_t WL_CAP_THINK_START = 1u << 6;
inline constexpr uint32_t WL_CAP_THINK_SYNC_PROVIDE = 1u << 7;
inline constexpr uint32_t WL_CAP_THINK_SYNC = 1u << 8;
inline constexpr uint32_t WL_CAP_ALL = 0x1FF;

// Notice codes posted to a publisher's owner window (wParam).
inline constexpr int WL_NOTIFY_RECEIVED = 1;
inline constexpr int WL_NOTIFY_LIST_DONE = 2;
inline constexpr int WL_NOTIFY_TIMEOUT = 3;
inline constexpr int WL_NOTIFY_ERROR = 4;
inline constexpr int WL_NOTIFY_CONNECT_FAILED = 5;
inline constexpr int WL_NOTIFY_LOST = 6;
/// This instance closed the connection (the user's Disconnect, WebLink
/// switched off): nothing went wrong.
inline constexpr int WL_NOTIFY_CLOSED = 7;
/// The server closed the connection at once: its limit of connections is
/// reached (it said so with WL_LIMIT_REACHED).
inline constexpr int WL_NOTIFY_REFUSED = 8;
/// This instance closed the connection: what the peer sends is not WebLink
/// (bytes that make no frame the protocol takes, or a flood of frames it
/// drops).
inline constexpr int WL_NOTIFY_GARBAGE = 9;

// Client context flags of the neuron publishers.
inline constexpr uint16_t kFlagStateSubscribed = 1u << 0; ///< public neuron's state
inline constexpr uint16_t kFlagValueSubscribed = 1u << 1; ///< external neuron's value

/// Data bytes a neuron-channel message of \p type must carry (after the
/// type byte): \p fromPublic for messages of a public neuron (kind 1), else
/// for those of an external neuron (kind 2). -1: any length (the data are
/// ignored, or the type is unknown and ignored).
inline int RequiredDataLength(uint8_t type, bool fromPublic) {
  switch (type) {
  case 1: // WL_NEURON_STATE, WL_EXTERN_VALUE
    return 4;
  case 2: // WL_NEURON_STEP_VALUE, WL_EXTERN_NO_VALUE
    return fromPublic ? 4 : 0;
  case 3: // WL_EXTERN_STEP_VALUE
    return fromPublic ? -1 : 4;
  case 4: // WL_EXTERN_VALUE16
    return fromPublic ? -1 : 2;
  case WL_REQ_VALUE:
  case WL_REQ_SUBSCRIBE:
  case WL_REQ_STEP_VALUE:
  case WL_PING:
    return 0;
  default:
    return -1;
  }
}

/// \p value times 10000, truncated toward zero, limited to int32; NaN gives 0.
inline int32_t ScaleToInt32(double value) {
  if (std::isnan(value))
    return 0;
  const double scaled = std::trunc(value * 10000.0);
  if (scaled >= double(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (scaled <= double(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return int32_t(scaled);
}

/// \p value times 10000, truncated toward zero, limited to int16; NaN gives 0.
inline int16_t ScaleToInt16(double value) {
  const int32_t scaled = ScaleToInt32(value);
  if (scaled > std::numeric_limits<int16_t>::max())
    return std::numeric_limits<int16_t>::max();
  if (scaled < std::numeric_limits<int16_t>::min())
    return std::numeric_limits<int16_t>::min();
  return int16_t(scaled);
}

/// A received scaled integer as a real value.
inline double Unscale(int32_t scaled) { return scaled * 0.0001; }

inline void PutLe16(uint8_t *out, uint16_t value) {
  out[0] = uint8_t(value);
  out[1] = uint8_t(value >> 8);
}
inline void PutLe32(uint8_t *out, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[i] = uint8_t(value >> (8 * i));
}
inline int16_t GetLe16(const uint8_t *in) { return int16_t(uint16_t(in[0] | (in[1] << 8))); }
inline int32_t GetLe32(const uint8_t *in) {
  return int32_t(uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) |
                 (uint32_t(in[3]) << 24));
}

} // namespace weblink
