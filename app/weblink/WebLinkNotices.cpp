//===- WebLinkNotices.cpp - The WebLink notices the user can read ---------===//

#include "app/weblink/WebLinkNotices.h"

#include "core/HostAddress.h"
#include "weblink/KelvanorClient.h"
#include "weblink/WebLinkProtocol.h"

#include <algorithm>
#include <map>
#include <utility>

using namespace weblink;

// The gap is measured from the previous notice, not from the start of the burst, so a steady
// stream stays one burst however long it lasts. Notices at 0, 9000 and 18000 ms are one burst; the
// next at 28000 ms is exactly kBurstGapMs later and starts a new one. Notices without a box text
// move m_lastMs too.
bool CWebLinkNoticeLog::Add(SWebLinkNotice notice, int64_t nowMs) {
  // m_any makes the first notice start a burst whatever the clock reads; m_lastMs is 0 until then,
  // and a steady clock may itself start near 0.
  const bool burstStarts = !m_any || nowMs - m_lastMs >= kBurstGapMs;
  m_any = true;
  m_lastMs = nowMs;
  // Has to be settled before the notice is moved into m_entries, since it reads boxText. The
  // caller reports an opened box back through SetBoxOpen; Add does not set the flag itself.
  const bool opens = burstStarts && !m_boxOpen && !notice.boxText.empty();
  // Dropping the oldest before adding keeps the deque at kKept entries at most. m_reported goes on
  // counting.
  if (m_entries.size() == kKept)
    m_entries.pop_front();
  m_entries.push_back(std::move(notice));
  ++m_reported;
  return opens;
}

namespace {
/// "127.0.0.1 port 2048 (LOCALHOST)": the name only when the peer has one.
std::string PeerText(const CHostAddress &host) {
  // An empty address becomes "an unknown address port 2048", and a name of "?" counts as no name,
  // so neither leaves a gap or "(?)" in the line.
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
  // Also takes WL_NOTIFY_RECEIVED and WL_NOTIFY_LIST_DONE, which have no case here: a caller that
  // does not want them called errors must leave them out.
  default:
    what = "communication error with ";
    break;
  }
  return std::string("WebLink: ") + what + PeerText(host) + why;
}

std::string ConnectionHoldersText(const std::vector<CSocketInfo> &accepted) {
  std::map<std::string, int> byAddress;
  for (const CSocketInfo &info : accepted)
    ++byAddress[info.m_address.m_ipAddress];
  std::vector<std::pair<std::string, int>> holders(byAddress.begin(), byAddress.end());
  // The map hands the addresses over in string order and the stable sort keeps that order among
  // equal counts, so the text does not depend on the order of the connections.
  std::stable_sort(holders.begin(), holders.end(),
                   [](const auto &a, const auto &b) { return a.second > b.second; });
  constexpr size_t kNamed = 3;
  std::string text;
  for (size_t i = 0; i < holders.size() && i < kNamed; ++i)
    text += (i > 0 ? ", " : "") + holders[i].first + " (" + std::to_string(holders[i].second) + ")";
  // With five addresses, three are named and " and 2 more addresses" follows. No connections at
  // all give an empty text, which ConnectionRefusedNotice takes as "holders not known".
  if (holders.size() > kNamed) {
    const size_t more = holders.size() - kNamed;
    text += " and " + std::to_string(more) + (more == 1 ? " more address" : " more addresses");
  }
  return text;
}

SWebLinkNotice ConnectionRefusedNotice(const std::string &ipAddress, int port, int limit,
                                       const std::string &holders) {
  const std::string count = std::to_string(limit);
  // Empty holders leave out the whole phrase, here and in the box text, so no dangling "held by"
  // remains.
  const std::string heldBy = holders.empty() ? std::string() : " held by " + holders;
  SWebLinkNotice notice;
  notice.summary = "WebLink: connection from " + ipAddress + " port " + std::to_string(port) +
                   " refused: all " + count + " connections from clients are open" + heldBy +
                   " (WebLink > Active Connections)";
  notice.boxText = "Connection Refused!\r\n\r\nThe limit of " + count +
                   " connections from clients is reached" +
                   (holders.empty() ? std::string() : ":\r\nthey are held by " + holders) +
                   ".\r\n\"Active Connections...\" in the WebLink menu lists them.\r\nIP Address = " +
                   ipAddress + "\r\nPort = " + std::to_string(port);
  return notice;
}

std::string ConnectionLimitText(int accepted, int limit, int refused) {
  std::string text = "Connections from clients: " + std::to_string(accepted) + " of at most " +
                     std::to_string(limit) + ".";
  // Below the limit the count is the whole text, for example "Connections from clients: 12 of at
  // most 64.". A count above the limit is treated like one at it.
  if (accepted < limit)
    return text;
  text += " The limit is reached: further clients are refused until one of those listed "
          "\"From Client\" leaves or is disconnected";
  if (refused > 0)
    text += " (" + std::to_string(refused) + (refused == 1 ? " client" : " clients") +
            " refused so far)";
  return text + ".";
}

std::string SilenceText(int64_t silentMs) {
  // Divisions cut off, never round up: 999 ms is "now", 119999 ms "119 s", 120000 ms "2 min", 7199
  // s "119 min" and 7200 s "2 h". A negative time also gives "now".
  const int64_t seconds = silentMs / 1000;
  if (seconds < 1)
    return "now";
  if (seconds < 120)
    return std::to_string(seconds) + " s";
  if (seconds < 2 * 3600)
    return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds / 3600) + " h";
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
