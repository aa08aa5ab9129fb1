//===- DebuggerLinkFuzzer.cpp - Fuzz target: the debugger link's input ----===//
//
// Feeds the input as the byte stream of the debugger link: the frame parser
// of the main program's frame layer (bodies of at most 4096 bytes) cuts it
// into frames, and each frame goes through the main program's command
// decoder and through the argument reader as the debugger program reads the
// main program's messages. Malformed frames and messages are dropped; a
// valid one must have been read to its last byte.
//
//===----------------------------------------------------------------------===//

#include "debuglink/RemoteCmd.h"
#include "debuglink/SerialLinkLayer.h"
#include "platform/DleFraming.h"
#include "scripting/RemoteDebugger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

/// Reads a frame of the main program with the argument signatures.
class CMainMessageReader : public CRemoteCmdIncoming {
public:
  using CRemoteCmdIncoming::CRemoteCmdIncoming;
  bool Decode() override {
    uint16_t direction = 0, code = 0;
    if (!PeekDirection(m_frame, direction) || direction != RDL_DIR_MAIN || !GetU16(code))
      return false;
    SRemoteArguments args;
    return ReadArguments(RemoteKelvanorCmdSignature(code), args) && IsAtEnd();
  }
};

void DecodeFrame(const std::vector<uint8_t> &frame) {
  CRemoteDebuggerCmd command(frame);
  if (command.Decode() && (command.m_code >= RDC_COUNT || !command.IsAtEnd()))
    std::abort();
  command.Execute(); // without a dispatcher: nothing happens
  CMainMessageReader reader(frame);
  if (reader.Decode() && !reader.IsAtEnd())
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CDleFrameParser parser(CSerialLinkLayer::kMainReceiveLimit);
  size_t position = 0;
  while (parser.FeedUntilFrame(data, size, &position)) {
    const std::vector<uint8_t> &body = parser.GetBody();
    if (body.empty() || body.size() > CSerialLinkLayer::kMainReceiveLimit)
      std::abort();
    DecodeFrame(body);
  }
  // The input as one frame's body too, so that the decoders see every
  // layout directly.
  DecodeFrame(std::vector<uint8_t>(data, data + size));
  return 0;
}
