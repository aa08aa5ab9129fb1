//===- NetClipboard.h - The clipboard port for net elements ------*- C++ -*-===//
//
// Copied net elements travel between programs as the bytes of a net record
// under a MIME type of our own. CNetClipboard keeps those bytes for the
// document; it needs no window. The program wires it to the system
// clipboard: its listener hands what the document copies on to the system
// clipboard, and it passes what the system clipboard holds under our MIME
// type back with Receive. Each new content gets a new serial number, so
// that the document knows when the bytes are no longer the ones it made.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

/// The MIME type under which copied net elements are exchanged.
inline constexpr const char kNetElementsMimeType[] = "application/x-kelvanor-net-elements";

/// The bytes of copied net elements (see the file comment). GUI thread only.
class CNetClipboard {
public:
  /// Told of every Publish with the MIME type and the bytes.
  using Listener = std::function<void(const char *mimeType, const std::vector<uint8_t> &bytes)>;

  /// Replaces the content by \p bytes that this program copied and tells the
  /// listener.
  void Publish(std::vector<uint8_t> bytes);
  /// Replaces the content by \p bytes found on the system clipboard under
  /// kNetElementsMimeType; the listener is not told. Bytes equal to the
  /// content change nothing (the serial stays).
  void Receive(std::vector<uint8_t> bytes);
  /// Installs \p listener (an empty function: none).
  void SetListener(Listener listener) { m_listener = std::move(listener); }

  bool HasData() const { return !m_bytes.empty(); }
  const std::vector<uint8_t> &GetData() const { return m_bytes; }
  /// Counts up with every new content (0: never filled).
  uint64_t GetSerial() const { return m_serial; }

private:
  std::vector<uint8_t> m_bytes;
  uint64_t m_serial = 0;
  Listener m_listener;
};
