//===- KelvanorServer.h - The server publisher ------------------*- C++ -*-===//
//
// CKelvanorServer is the one publisher of kind 0 in an instance. It is
// attached to every connection: it takes each registered connection into its
// client array and is told every connection's events after the neuron
// publishers. It keeps the per-connection contexts, the pending requests and
// the lost-host entries of the server channel; the server channel's messages
// (names, capabilities, neuron listings, run notices) are handled by the
// WebLink manager, which builds on this class.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "weblink/Publisher.h"

#include <string>

/// The server publisher (see the file comment).
class CKelvanorServer : public CPublisher {
public:
  CKelvanorServer();
  ~CKelvanorServer() override;

  /// The text of the last name a peer sent ("---" at start).
  std::string GetPeerText() const;

  void OnConnected(CKelvanorClient *client) override;

protected:
  /// The server channel: an empty message is a protocol error; other
  /// messages are left to the WebLink manager and answer nothing.
  bool OnMessage(CKelvanorClient *client, const uint8_t *message, size_t length) override;

  std::string m_peerText = "---";
};
