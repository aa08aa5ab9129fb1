//===- WebLinkTexts.cpp - What the WebLink windows decide and say ---------===//

#include "app/weblink/WebLinkTexts.h"

#include "app/weblink/HostList.h"
#include "core/HostAddress.h"
#include "weblink/WebLinkProtocol.h"

using namespace weblink;

// Prints the fields as they are, with none of the replacements the notice summaries make for an
// empty address or a "?" name.
std::string WebLinkHostText(const CHostAddress &host) {
  return "Name = " + host.m_name + "\r\nIP Address = " + host.m_ipAddress +
         "\r\nPort = " + std::to_string(host.m_port);
}

// Picks a heading by code and puts the host text under it after a blank line. No box for
// WL_NOTIFY_CLOSED, though WebLinkNoticeSummary does have a line for it.
std::optional<std::string> CommunicationErrorText(int code, const CHostAddress &host,
                                                  const char *lostHead) {
  const char *head = nullptr;
  switch (code) {
  case WL_NOTIFY_RECEIVED:
  case WL_NOTIFY_LIST_DONE:
  case WL_NOTIFY_CLOSED:
    return std::nullopt;
  case WL_NOTIFY_TIMEOUT:
    head = "Communication Timeout!";
    break;
  case WL_NOTIFY_CONNECT_FAILED:
    head = "Unable to Connect to Service!";
    break;
  case WL_NOTIFY_LOST:
    // The caller's heading is used for this code only, and must not be null then: a std::string is
    // built from it below.
    head = lostHead;
    break;
  case WL_NOTIFY_REFUSED:
    head = "Connection Refused by the Server!\r\nIts limit of connections from clients is reached.";
    break;
  case WL_NOTIFY_GARBAGE:
    head = "Connection Closed!\r\nThe peer sent data that are not WebLink messages.";
    break;
  default:
    head = "Unknown Communication Error!";
    break;
  }
  return std::string(head) + "\r\n\r\n" + WebLinkHostText(host);
}

std::optional<std::string> ListingErrorText(int code, const CHostAddress &host) {
  return CommunicationErrorText(code, host, "Lost Connection!");
}

int ListingProgress(uint32_t received, uint32_t expected) {
  // Nothing expected counts as complete, which also keeps the division below from dividing by 0.
  if (expected == 0)
    return 100;
  // Widened to 64 bits because the product can pass 32: 50,000,000 x 100 is 5,000,000,000. The
  // result is cut off, so 199 of 200 gives 99 and 100 is not shown early. It is not capped: 3 of 2
  // gives 150.
  return int(uint64_t(received) * 100 / expected);
}

std::string NeuronTypeText(uint8_t type) {
  switch (type) {
  case 0:
    return "INPUT";
  case 1:
    return "HIDDEN";
  case 2:
    return "OUTPUT";
  default:
    return "UNKNOWN";
  }
}

std::optional<std::string> ListOperationRefusal(bool invoke, bool thinking, bool teaching,
                                                bool scriptRuns, bool rowSelected) {
  const std::string what = invoke ? "invoke new neurons!" : "reassign neurons!";
  // The checks run in order and the first that applies gives the text, so a missing selection is
  // named only when nothing is running.
  if (thinking || teaching)
    return "You have to stop the Auto Think process before to " + what;
  if (scriptRuns)
    return "You have to stop the running script before to " + what;
  if (!rowSelected)
    return std::string("No neurons selected in list!");
  return std::nullopt;
}

std::pair<std::string, bool> ListOperationResult(bool invoke, int count, int wanted) {
  const std::string n = std::to_string(count);
  // Success means exactly the wanted count, so 0 of 0 succeeds as well. 3 of 5 gives the error
  // text with "3 Neuron(s)" and true.
  if (count == wanted)
    return {n + (invoke ? " Neuron(s) successfully invoked!\r\n" : " Neuron(s) successfully reassigned!\r\n") +
                "(see selection)",
            false};
  if (invoke)
    return {"There were errors during invoke operation!\r\nSome of the requested neurons may have "
            "already been invoked into the net.\r\n\r\n" +
                n + " Neuron(s) successfully invoked.",
            true};
  return {"There were errors during reassign operation!\r\nSome of the requested neurons could not "
          "be identified in the net.\r\n\r\n" +
              n + " Neuron(s) successfully reassigned.",
          true};
}

bool IsHostDeletable(const CHostList &hosts, int index) {
  // The sign is tested before the cast, as -1 would turn into a huge size_t. Past this check entry
  // 0 exists, so the line below may read it.
  if (index < 0 || size_t(index) >= hosts.m_hosts.size())
    return false;
  return !(index == 0 && hosts.m_hosts[0].m_name == "LOCALHOST");
}

// Takes 64 bits so that a large entry is judged as typed: cut to 16 bits, 65537 would pass as port
// 1.
bool IsValidServerPort(int64_t port) { return port >= 1 && port <= 65535; }

// The rows are in display order, so a row's index is not its bit: row 0 stands for bit 2. Bits 0
// to 8 each occur once. The length is fixed in the type, so a row left out would not fail to
// compile but leave a last row with a null text.
const std::array<SCapabilityRow, 9> kCapabilityRows = {{
    {"Transmission of Error Signals", 2},
    {"Transmission of Weighted Error Sums", 3},
    {"Evaluate Synchronisation Signal during Teach Process", 1},
    {"Provide Synchronisation Signal during Teach Process", 0},
    {"Remote Controlled Auto Teaching (Start/Stop)", 4},
    {"Remote Controlled Auto Thinking (Start/Stop)", 5},
    {"Remote Controlled Think Step", 6},
    {"Evaluate Synchronisation Signal during Auto Think Process", 8},
    {"Provide Synchronisation Signal during Auto Think Process", 7},
}};
