//===- RemoteCmd.h - Messages of the debugger link --------------*- C++ -*-===//
//
// The messages that the main program and the script debugger program send
// each other over the frame layer, one message per frame (all integers
// little-endian, no padding):
//
//   u16 direction   RDL_DIR_MAIN (0) from the main program,
//                   RDL_DIR_DEBUGGER (1) from the debugger program
//   u16 code        ERemoteKelvanorCmd for direction 0,
//                   ERemoteDebuggerCmd for direction 1
//   arguments       per code, packed: str (bytes and a NUL), byte, u16, u32
//
// CRemoteCmdOutgoing builds a message; CRemoteCmdIncoming reads one. A
// receiver accepts a message only when every argument of its code was read
// and nothing is left over (ReadArguments with the code's signature, then
// IsAtEnd); anything else is dropped unanswered.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Directions: the first u16 of every message.
enum ERemoteDirection : uint16_t {
  RDL_DIR_MAIN = 0,     ///< sent by the main program
  RDL_DIR_DEBUGGER = 1, ///< sent by the debugger program
};

/// Commands of the debugger program to the main program (direction 1).
enum ERemoteDebuggerCmd : uint16_t {
  RDC_HELLO = 0,                  ///< -
  RDC_IDENTITY = 1,               ///< str program and version, u16 link version
  RDC_QUERY_STATE = 2,            ///< -
  RDC_ENABLE = 3,                 ///< byte on (non-zero: on)
  RDC_CONTINUE = 4,               ///< -
  RDC_BREAK = 5,                  ///< -
  RDC_STEP_INTO = 6,              ///< -
  RDC_STEP_OUT = 7,               ///< -
  RDC_STEP_OVER = 8,              ///< -
  RDC_RUN_SCRIPT = 9,             ///< str script path
  RDC_STOP = 10,                  ///< -
  RDC_ADD_BREAKPOINT = 11,        ///< str section, u32 line
  RDC_REMOVE_BREAKPOINT = 12,     ///< str section, u32 line
  RDC_EVALUATE = 13,              ///< str expression, byte requester tag
  RDC_COMPILE_SCRIPT = 14,        ///< str script path
  RDC_REMOVE_ALL_BREAKPOINTS = 15, ///< -
  RDC_COUNT = 16,
};

/// Answers and notices of the main program to the debugger program
/// (direction 0).
enum ERemoteKelvanorCmd : uint16_t {
  RKC_HELLO = 0,              ///< - (never sent by the main program)
  RKC_IDENTITY = 1,           ///< str program and version, u16 link version (1)
  RKC_STATE = 2,              ///< u16 flag count (3), byte enabled, byte running, byte halted
  RKC_SESSION_STARTED = 3,    ///< str script path
  RKC_RESUMED = 4,            ///< -
  RKC_HALTED_AT = 5,          ///< str section, u32 line, u32 reserved (0)
  RKC_SESSION_ENDED = 6,      ///< -
  RKC_BREAKPOINT_ADDED = 7,   ///< str section, u32 line
  RKC_BREAKPOINT_REMOVED = 8, ///< str section, u32 line
  RKC_TRACE = 9,              ///< str text
  RKC_VALUE = 10,             ///< str expression, byte tag, byte found, str value
  RKC_OUTPUT = 11,            ///< str report
  RKC_BREAKPOINT_MOVED = 12,  ///< str section, u32 old line, u32 new line
  RKC_COUNT = 13,
};

/// The link version both programs send with their identity.
inline constexpr uint16_t kRemoteLinkVersion = 1;
/// The shortest message: direction and code.
inline constexpr size_t kRemoteHeaderSize = 4;

/// The arguments of a code as a signature, one letter per argument in
/// order: 's' str, 'b' byte, 'w' u16, 'l' u32. For RKC_STATE the signature
/// is "wbbb" (the flag count first).
const char *RemoteDebuggerCmdSignature(uint16_t code);
const char *RemoteKelvanorCmdSignature(uint16_t code);

/// Whether \p frame is a whole, valid message of the debugger program
/// (direction 1, a known code, exactly the arguments of its signature).
bool IsWholeDebuggerMessage(const std::vector<uint8_t> &frame);

/// The arguments of one message, each kind in the order of the signature.
struct SRemoteArguments {
  std::vector<std::string> strings;
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> words;
  std::vector<uint32_t> longs;
};

/// One received message, read from its frame (which it does not own).
class CRemoteCmdIncoming {
public:
  /// A reader of \p frame positioned behind the direction word.
  explicit CRemoteCmdIncoming(const std::vector<uint8_t> &frame) : m_frame(frame) {}
  virtual ~CRemoteCmdIncoming() = default;

  /// Carries out the decoded message. Base: nothing, false.
  virtual bool Execute() { return false; }
  /// Reads the code and the arguments; true when the message is valid.
  virtual bool Decode() = 0;

  /// The direction word of \p frame; false when it holds fewer than
  /// kRemoteHeaderSize bytes (too short to be a message).
  static bool PeekDirection(const std::vector<uint8_t> &frame, uint16_t &direction);

  /// Each reads one value and moves on; false, changing nothing but
  /// \p value, when the frame ends first.
  bool GetU16(uint16_t &value);
  bool GetU32(uint32_t &value);
  bool GetByte(uint8_t &value);
  /// Empties \p value and collects bytes up to the next NUL, which it
  /// consumes. False at the end of the frame (the bytes read so far stay in
  /// \p value).
  bool GetString(std::string &value);
  /// Reads the arguments that \p signature names into \p arguments; false
  /// as soon as one is missing.
  bool ReadArguments(const char *signature, SRemoteArguments &arguments);
  /// Whether every byte of the frame has been read.
  bool IsAtEnd() const { return m_position >= m_frame.size(); }
  size_t GetPosition() const { return m_position; }

protected:
  const std::vector<uint8_t> &m_frame;
  size_t m_position = 2;
};

/// One message to send, built in a byte vector that the caller then hands
/// to the frame layer.
class CRemoteCmdOutgoing {
public:
  /// A message of \p direction and \p code without arguments yet.
  CRemoteCmdOutgoing(uint16_t direction, uint16_t code);
  virtual ~CRemoteCmdOutgoing() = default;

  void PutU16(uint16_t value);
  void PutU32(uint32_t value);
  void PutByte(uint8_t value) { m_message.push_back(value); }
  /// The text's bytes and a NUL. A text holding a NUL is cut there (the
  /// message could not carry the rest).
  void PutString(const std::string &value);

  const std::vector<uint8_t> &GetMessage() const { return m_message; }
  /// Hands the message over; the builder is empty afterwards.
  std::vector<uint8_t> TakeMessage() { return std::move(m_message); }

private:
  std::vector<uint8_t> m_message;
};
