//===- DleFraming.h - DLE STX ... DLE ETX byte framing ----------*- C++ -*-===//
//
// The byte links of the program (WebLink connections, the debugger link's
// frame layer) cut their byte stream into frames the same way: DLE STX, the
// body with every DLE byte doubled, DLE ETX. There is no length field and no
// checksum. DleEncodeFrame builds one frame; CDleFrameParser takes received
// bytes one at a time and reports each complete body.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr uint8_t kDle = 0x10;
inline constexpr uint8_t kStx = 0x02;
inline constexpr uint8_t kEtx = 0x03;

/// The largest frame a body of \p bodyLength bytes can become on the wire.
constexpr size_t DleMaxFrameSize(size_t bodyLength) { return 2 * bodyLength + 4; }

/// Writes the frame of \p body (\p length bytes) to \p out, which holds
/// \p capacity bytes. \returns the frame's length, or 0 when it does not fit
/// (nothing useful is left in \p out then).
size_t DleEncodeFrame(const uint8_t *body, size_t length, uint8_t *out, size_t capacity);

/// Appends the frame of \p body (\p length bytes) to \p out.
void DleAppendFrame(const uint8_t *body, size_t length, std::vector<uint8_t> &out);

/// Collects frame bodies from a byte stream.
///
/// The parser looks for DLE STX; a DLE STX inside a frame starts it again.
/// Outside a frame every byte but DLE STX is ignored. Inside, DLE DLE stands
/// for one body byte; DLE ETX ends the frame when the body is not empty (an
/// empty body completes nothing and the parser stays in the frame). DLE
/// followed by any other byte drops the DLE and keeps the byte. A body that
/// would grow past the limit is discarded and the parser waits for the next
/// DLE STX.
class CDleFrameParser {
public:
  /// A parser for bodies of at most \p maxBody bytes.
  explicit CDleFrameParser(size_t maxBody);

  /// Takes the next received byte. \returns true when it completed a frame:
  /// the body is then available until the next call of Feed or Reset.
  bool Feed(uint8_t byte);
  /// Feeds bytes from \p data[\p *position] on until a frame completes or
  /// the bytes end; \p *position moves past the bytes taken. \returns whether
  /// a frame completed.
  bool FeedUntilFrame(const uint8_t *data, size_t length, size_t *position);

  /// The body of the frame that Feed completed last.
  const std::vector<uint8_t> &GetBody() const { return m_body; }
  /// Whether the parser is inside a frame.
  bool IsInFrame() const { return m_inFrame; }
  /// Back to outside a frame with an empty body and no escape pending.
  void Reset();

private:
  /// Appends \p byte to the body, or drops the frame when it is full.
  void AddToBody(uint8_t byte);

  size_t m_maxBody;
  std::vector<uint8_t> m_body;
  bool m_inFrame = false;
  bool m_escape = false;
  bool m_complete = false;
};
