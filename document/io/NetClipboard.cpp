//===- NetClipboard.cpp - The clipboard port for net elements -------------===//

#include "document/io/NetClipboard.h"

// Keeps the bytes and the serial in step, so own content echoed back through Receive does not pass
// for new.
void CNetClipboard::Publish(std::vector<uint8_t> bytes) {
  m_bytes = std::move(bytes);
  ++m_serial;
  if (m_listener)
    m_listener(kNetElementsMimeType, m_bytes);
}

void CNetClipboard::Receive(std::vector<uint8_t> bytes) {
  if (bytes == m_bytes)
    return;
  m_bytes = std::move(bytes);
  ++m_serial;
}
