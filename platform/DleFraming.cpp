//===- DleFraming.cpp - DLE STX ... DLE ETX byte framing ------------------===//

#include "platform/DleFraming.h"

size_t DleEncodeFrame(const uint8_t *body, size_t length, uint8_t *out, size_t capacity) {
  size_t n = 0;
  auto put = [&](uint8_t byte) {
    if (n < capacity)
      out[n] = byte;
    ++n;
  };
  put(kDle);
  put(kStx);
  for (size_t i = 0; i < length; ++i) {
    if (body[i] == kDle)
      put(kDle);
    put(body[i]);
  }
  put(kDle);
  put(kEtx);
  return n <= capacity ? n : 0;
}

void DleAppendFrame(const uint8_t *body, size_t length, std::vector<uint8_t> &out) {
  const size_t start = out.size();
  out.resize(start + DleMaxFrameSize(length));
  const size_t n = DleEncodeFrame(body, length, out.data() + start, out.size() - start);
  out.resize(start + n);
}

CDleFrameParser::CDleFrameParser(size_t maxBody) : m_maxBody(maxBody) {
  m_body.reserve(maxBody);
}

void CDleFrameParser::Reset() {
  m_body.clear();
  m_inFrame = false;
  m_escape = false;
  m_complete = false;
}

void CDleFrameParser::AddToBody(uint8_t byte) {
  if (m_body.size() >= m_maxBody) {
    // Too long: the whole frame goes; wait for the next DLE STX.
    m_body.clear();
    m_inFrame = false;
    return;
  }
  m_body.push_back(byte);
}

bool CDleFrameParser::Feed(uint8_t byte) {
  if (m_complete) {
    // The body of the last frame was handed out; start afresh.
    m_body.clear();
    m_complete = false;
  }
  if (!m_escape) {
    if (byte == kDle) {
      m_escape = true;
      return false;
    }
    if (m_inFrame)
      AddToBody(byte);
    return false;
  }

  // An escape is pending.
  if (byte == kDle) {
    if (m_inFrame) {
      m_escape = false;
      AddToBody(byte);
    }
    return false; // outside a frame the escape stays pending
  }
  m_escape = false;
  if (byte == kStx) {
    m_body.clear();
    m_inFrame = true;
    return false;
  }
  if (byte == kEtx) {
    if (!m_inFrame || m_body.empty())
      return false;
    m_inFrame = false;
    m_complete = true;
    return true;
  }
  if (m_inFrame)
    AddToBody(byte);
  return false;
}

bool CDleFrameParser::FeedUntilFrame(const uint8_t *data, size_t length, size_t *position) {
  while (*position < length)
    if (Feed(data[(*position)++]))
      return true;
  return false;
}
