//===- WebLinkNotices.cpp - The WebLink notices the user can read ---------===//

#include "app/weblink/WebLinkNotices.h"

#include "core/HostAddress.h"
#include "weblink/WebLinkProtocol.h"

#include <utility>

using namespace weblink;

bool CWebLinkNoticeLog::Add(SWebLinkNotice notice, int64_t nowMs) {
  const bool burstStarts = !m_any || nowMs - m_lastMs >= kBurstGapMs;
  m_any = true;
  m_lastMs = nowMs;
  const bool opens = burstStarts && !m_boxOpen && !notice.boxText.empty();
  if (m_entries.size() == kKept)
    m_entries.pop_front();
  m_entries.push_back(std::move(notice));
  ++m_reported;
  return opens;
}

namespace {
/// "127.0.0.1 port 2048 (LOCALHOST)": the name only when the peer has one.
std::string PeerText(const CHostAddress &host) {
  std::string text = (host.m_ipAddress.empty() ? std::string("an unknown address") : host.m_ipAddress) +
                     " port " + std::to_string(host.m_port);
  if (!host.m_name.empty() && host.m_name != "?")
    text += " (" + host.m_name + ")";
  return text;
}
} // namespace

std::string WebLinkNoticeSummary(int code, const CHostAddress &host) {
  const char *what = nullptr;
  const char *why = "";
  switch (code) {
  case WL_NOTIFY_TIMEOUT:
    what = "communication time-out with ";
    break;
  case WL_NOTIFY_CONNECT_FAILED:
    what = "unable to connect to ";
    break;
  case WL_NOTIFY_LOST:
    what = "lost connection to ";
    break;
  case WL_NOTIFY_CLOSED:
    what = "disconnected from ";
    break;
  case WL_NOTIFY_REFUSED:
    what = "refused (its connection limit is reached) by ";
    break;
  case WL_NOTIFY_GARBAGE:
    what = "closed the connection to ";
    why = ": it sends data that are not WebLink messages";
    break;
  default:
    what = "communication error with ";
    break;
  }
  return std::string("WebLink: ") + what + PeerText(host) + why;
}

SWebLinkNotice ConnectionRefusedNotice(const std::string &ipAddress, int port, int limit) {
  const std::string count = std::to_string(limit);
  SWebLinkNotice notice;
  notice.summary = "WebLink: connection from " + ipAddress + " port " + std::to_string(port) +
                   " refused (" + count + " connections open)";
  notice.boxText = "Connection Refused!\r\n\r\nThe limit of " + count +
                   " connections from clients is reached.\r\nIP Address = " + ipAddress +
                   "\r\nPort = " + std::to_string(port);
  return notice;
}

SWebLinkNotice StalledPeerNotice(const CHostAddress &host, const std::string &peerText) {
  const std::string name = peerText.empty() ? std::string("a peer") : peerText;
  SWebLinkNotice notice;
  notice.summary = "WebLink: " + name + " at " + PeerText(host) +
                   " does not answer; runs go on without waiting for it until it answers";
  notice.boxText = "Peer Not Responding!\r\n\r\n" + name +
                   " did not answer within the synchronisation time.\r\nRuns go on without "
                   "waiting for it until it answers again.\r\nIP Address = " +
                   host.m_ipAddress + "\r\nPort = " + std::to_string(host.m_port);
  return notice;
}
