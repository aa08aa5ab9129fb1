//===- RemoteCmd.cpp - Messages of the debugger link ----------------------===//

#include "debuglink/RemoteCmd.h"

#include <cstring>

// Turns message frames into typed values and back, guided by two tables that give each code its
// argument letters. A received frame is read through a cursor that starts behind the direction
// word: the code is read first and selects a signature, ReadArguments walks it letter by letter
// through the Get methods, and leftover bytes make the message invalid. Building appends header
// and arguments in the same byte order, without checking them against a signature. Table rows must
// stay in enum order, since the code is the index.
const char *RemoteDebuggerCmdSignature(uint16_t code) {
  static constexpr const char *kSignatures[RDC_COUNT] = {
      "",   // RDC_HELLO
      "sw", // RDC_IDENTITY
      "",   // RDC_QUERY_STATE
      "b",  // RDC_ENABLE
      "",   // RDC_CONTINUE
      "",   // RDC_BREAK
      "",   // RDC_STEP_INTO
      "",   // RDC_STEP_OUT
      "",   // RDC_STEP_OVER
      "s",  // RDC_RUN_SCRIPT
      "",   // RDC_STOP
      "sl", // RDC_ADD_BREAKPOINT
      "sl", // RDC_REMOVE_BREAKPOINT
      "sb", // RDC_EVALUATE
      "s",  // RDC_COMPILE_SCRIPT
      "",   // RDC_REMOVE_ALL_BREAKPOINTS
  };
  // The code may come straight from a received frame, so 16 and above give null instead of
  // indexing past the table. An empty signature differs: it is a known code without arguments.
  return code < RDC_COUNT ? kSignatures[code] : nullptr;
}

const char *RemoteKelvanorCmdSignature(uint16_t code) {
  static constexpr const char *kSignatures[RKC_COUNT] = {
      "",     // RKC_HELLO
      "sw",   // RKC_IDENTITY
      "wbbb", // RKC_STATE
      "s",    // RKC_SESSION_STARTED
      "",     // RKC_RESUMED
      "sll",  // RKC_HALTED_AT
      "",     // RKC_SESSION_ENDED
      "sl",   // RKC_BREAKPOINT_ADDED
      "sl",   // RKC_BREAKPOINT_REMOVED
      "s",    // RKC_TRACE
      "sbbs", // RKC_VALUE
      "s",    // RKC_OUTPUT
      "sll",  // RKC_BREAKPOINT_MOVED
  };
  return code < RKC_COUNT ? kSignatures[code] : nullptr;
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

bool CRemoteCmdIncoming::PeekDirection(const std::vector<uint8_t> &frame, uint16_t &direction) {
  if (frame.size() < kRemoteHeaderSize)
    return false;
  direction = uint16_t(frame[0] | (frame[1] << 8));
  return true;
}

bool CRemoteCmdIncoming::GetU16(uint16_t &value) {
  if (m_position + 2 > m_frame.size())
    return false;
  value = uint16_t(m_frame[m_position] | (m_frame[m_position + 1] << 8));
  m_position += 2;
  return true;
}

bool CRemoteCmdIncoming::GetU32(uint32_t &value) {
  if (m_position + 4 > m_frame.size())
    return false;
  value = 0;
  // Starts at the highest byte, so 2C 01 00 00 builds up as 0, 0, 1, then 256 + 44 = 300.
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | m_frame[m_position + size_t(i)];
  m_position += 4;
  return true;
}

bool CRemoteCmdIncoming::GetByte(uint8_t &value) {
  if (m_position >= m_frame.size())
    return false;
  value = m_frame[m_position++];
  return true;
}

bool CRemoteCmdIncoming::GetString(std::string &value) {
  value.clear();
  while (m_position < m_frame.size()) {
    const uint8_t byte = m_frame[m_position++];
    if (byte == 0)
      return true;
    value.push_back(char(byte));
  }
  return false;
}

// Each entry is appended before its value is read, so after a false return the arguments may end
// in a partial one and must not be used. An unknown letter also fails.
bool CRemoteCmdIncoming::ReadArguments(const char *signature, SRemoteArguments &arguments) {
  if (!signature)
    return false;
  for (const char *kind = signature; *kind; ++kind) {
    bool ok = false;
    switch (*kind) {
    case 's':
      ok = GetString(arguments.strings.emplace_back());
      break;
    case 'b':
      ok = GetByte(arguments.bytes.emplace_back());
      break;
    case 'w':
      ok = GetU16(arguments.words.emplace_back());
      break;
    case 'l':
      ok = GetU32(arguments.longs.emplace_back());
      break;
    default:
      break;
    }
    if (!ok)
      return false;
  }
  return true;
}

//===----------------------------------------------------------------------===//
// Building
//===----------------------------------------------------------------------===//

CRemoteCmdOutgoing::CRemoteCmdOutgoing(uint16_t direction, uint16_t code) {
  m_message.reserve(16);
  PutU16(direction);
  PutU16(code);
}

void CRemoteCmdOutgoing::PutU16(uint16_t value) {
  m_message.push_back(uint8_t(value));
  m_message.push_back(uint8_t(value >> 8));
}

void CRemoteCmdOutgoing::PutU32(uint32_t value) {
  for (int i = 0; i < 4; ++i)
    m_message.push_back(uint8_t(value >> (8 * i)));
}

void CRemoteCmdOutgoing::PutString(const std::string &value) {
  // Stops at the first NUL: "ab", NUL, "cd" has length 2 and is sent as 61 62 00.
  const size_t length = std::strlen(value.c_str());
  m_message.insert(m_message.end(), value.begin(), value.begin() + ptrdiff_t(length));
  m_message.push_back(0);
}

namespace {
/// Reads a message without carrying it out.
class CMessageCheck final : public CRemoteCmdIncoming {
public:
  using CRemoteCmdIncoming::CRemoteCmdIncoming;
  bool Decode() override {
    uint16_t code = 0;
    SRemoteArguments arguments;
    const char *signature = nullptr;
    // The order matters, as each step moves the cursor for the next. For 01 00 03 00 01 the code
    // is 3, its signature "b" takes the last byte, and the cursor reaches 5, the frame's size; a
    // sixth byte would make it invalid.
    return GetU16(code) && (signature = RemoteDebuggerCmdSignature(code)) != nullptr &&
           ReadArguments(signature, arguments) && IsAtEnd();
  }
};
} // namespace

bool IsWholeDebuggerMessage(const std::vector<uint8_t> &frame) {
  uint16_t direction = 0;
  // Decode never looks at the direction, so without this test a main program's message could be
  // judged by the debugger's table.
  if (!CRemoteCmdIncoming::PeekDirection(frame, direction) || direction != RDL_DIR_DEBUGGER)
    return false;
  CMessageCheck check(frame);
  return check.Decode();
}
