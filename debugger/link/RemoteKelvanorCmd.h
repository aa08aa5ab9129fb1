//===- RemoteKelvanorCmd.h - One message of the main program ----*- C++ -*-===//
//
// CRemoteKelvanorCmd reads one message that the main program sent
// (direction RDL_DIR_MAIN) and carries it out on the dispatcher's thread:
// it updates the link state (under its lock), answers where the protocol
// asks for it, and posts the matching WM_APP_DBG_* notice to the main
// window. Decode accepts a message only when its last argument ends exactly
// at the end of the frame; RKC_STATE must carry exactly three flags, and
// RKC_SESSION_STARTED may end its text with the frame instead of a NUL.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debuglink/RemoteCmd.h"

#include <cstdint>
#include <string>
#include <vector>

class CKelvanorRemote;

/// One received message of the main program (see the file comment).
class CRemoteKelvanorCmd : public CRemoteCmdIncoming {
public:
  /// A reader of \p frame (not owned) that \p remote carries out.
  CRemoteKelvanorCmd(const std::vector<uint8_t> &frame, CKelvanorRemote &remote);

  /// Reads the code and its arguments; false for anything malformed.
  bool Decode() override;
  /// Carries the decoded message out; false when it was not decoded.
  bool Execute() override;

  /// The code; RKC_COUNT (no command) until decoded.
  uint32_t m_code = RKC_COUNT;
  std::string m_strings[3];
  bool m_flags[3] = {};
  uint8_t m_bytes[3] = {};
  uint32_t m_longs[3] = {};
  uint16_t m_words[3] = {};
  /// RKC_STATE: debugging enabled, script running, halted.
  uint8_t m_stateBytes[3] = {};

private:
  /// Reads \p code's arguments into the members.
  bool DecodeArguments(uint16_t code);

  CKelvanorRemote &m_remote;
};
