//===- WebLinkNotices.h - The WebLink notices the user can read -*- C++ -*-===//
//
// WebLink reports lost connections, failed connects, time-outs, protocol
// errors and refused peers. None of them may block the window: each goes to
// the status bar and into a list the user can open, and only the first error
// of a burst (notices less than kBurstGapMs apart) opens a box, a non-modal
// one, and only while no such box is open. CWebLinkNoticeLog is that rule
// and the list; the texts are plain functions.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CHostAddress;
struct CSocketInfo;

/// One WebLink notice.
struct SWebLinkNotice {
  /// The one line of the status bar and the list.
  std::string summary;
  /// The text of its box (empty: the notice never opens one).
  std::string boxText;
};

/// The notices reported so far and the rule that opens their box (see the
/// file comment).
class CWebLinkNoticeLog {
public:
  /// Notices closer together than this belong to one burst.
  static constexpr int64_t kBurstGapMs = 10000;
  /// The notices kept, the newest last.
  static constexpr size_t kKept = 500;

  /// Adds \p notice, reported at \p nowMs (a steady clock). \returns
  /// whether it opens its box: it has a box text, starts a burst and no box
  /// is open.
  bool Add(SWebLinkNotice notice, int64_t nowMs);
  /// The box was opened or closed.
  void SetBoxOpen(bool open) { m_boxOpen = open; }
  bool IsBoxOpen() const { return m_boxOpen; }
  const std::deque<SWebLinkNotice> &Entries() const { return m_entries; }
  /// Every notice reported, also those no longer kept.
  size_t GetReportedCount() const { return m_reported; }

private:
  std::deque<SWebLinkNotice> m_entries;
  size_t m_reported = 0;
  bool m_boxOpen = false;
  bool m_any = false;
  int64_t m_lastMs = 0;
};

/// The one line of WebLink notice \p code (3 to 9) about \p host, for
/// example "WebLink: lost connection to 127.0.0.1 port 2048 (LOCALHOST)".
std::string WebLinkNoticeSummary(int code, const CHostAddress &host);
/// Who holds the accepted connections \p accepted: their addresses with
/// their counts, most first, for example "127.0.0.1 (60), 10.0.0.7 (4)";
/// after three addresses the rest are counted ("and 2 more addresses").
std::string ConnectionHoldersText(const std::vector<CSocketInfo> &accepted);
/// The one line and the box text of a peer that was refused because
/// \p limit accepted connections are open, held by \p holders
/// (ConnectionHoldersText).
SWebLinkNotice ConnectionRefusedNotice(const std::string &ipAddress, int port, int limit,
                                       const std::string &holders);
/// The connection manager's line on the connections from clients:
/// \p accepted of \p limit, and at the limit that further clients are
/// refused (\p refused so far).
std::string ConnectionLimitText(int accepted, int limit, int refused);
/// How long a peer has been silent, for the connection manager: "now",
/// "12 s", "5 min", "3 h".
std::string SilenceText(int64_t silentMs);
/// The one line and the box text of the peer at \p host, which calls itself
/// \p peerText (empty: it has not said), that let a whole WebLink wait of a
/// run run out and is not waited for until it sends again.
SWebLinkNotice StalledPeerNotice(const CHostAddress &host, const std::string &peerText);
