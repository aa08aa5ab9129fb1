//===- KelvanorServer.cpp - The server publisher --------------------------===//

#include "weblink/KelvanorServer.h"

#include "weblink/KelvanorClient.h"

#include <mutex>

CKelvanorServer::CKelvanorServer() : CPublisher(weblink::WL_KIND_SERVER, 0) {}

CKelvanorServer::~CKelvanorServer() { DetachFromConnections(); }

std::string CKelvanorServer::GetPeerText() const {
  std::lock_guard guard(m_lock);
  return m_peerText;
}

void CKelvanorServer::OnConnected(CKelvanorClient *client) { client->FlushSendBuffer(); }

bool CKelvanorServer::OnMessage(CKelvanorClient *client, const uint8_t *message, size_t length) {
  (void)client;
  (void)message;
  if (length == 0)
    m_error = true;
  return false;
}
