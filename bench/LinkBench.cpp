//===- LinkBench.cpp - What a megabyte of trace costs on the debugger link -===//
//
// Times the debugger link's frame layers of both programs, each over one end
// of a socket pair with the socket ends' byte pump between them, as the main
// program sends a script's trace to the debugger program:
//
//   Link/Trace1MB: 16384 messages of 64 bytes (1 MB) queued at the main
//                  program's layer until the last one is in the debugger
//                  program's received list.
//
//===----------------------------------------------------------------------===//

#include "debuglink/SerialLinkLayer.h"
#include "tests/debuglink/LinkTestSupport.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void BM_LinkTrace1MB(benchmark::State &state) {
  constexpr size_t kMessages = 16384;
  constexpr size_t kSize = 64;
  linktest::SSocketPair pair;
  if (pair.fds[0] < 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  linktest::CSocketPairLink mainLink(pair.fds[0]);
  linktest::CSocketPairLink debuggerLink(pair.fds[1]);
  CSerialLinkLayer main(CSerialLinkLayer::kMainReceiveLimit, CSerialLinkLayer::kMainSendReserve);
  CSerialLinkLayer debugger(CSerialLinkLayer::kDebuggerReceiveLimit,
                            CSerialLinkLayer::kDebuggerSendReserve);
  CEvent mainFrames, debuggerFrames, mainState, debuggerState;
  main.SetLink(&mainLink);
  main.SetFrameEvent(&mainFrames);
  main.SetLinkStateEvent(&mainState);
  debugger.SetLink(&debuggerLink);
  debugger.SetFrameEvent(&debuggerFrames);
  debugger.SetLinkStateEvent(&debuggerState);
  if (!main.StartLink() || !debugger.StartLink()) {
    state.SkipWithError("the link did not start");
    return;
  }
  for (auto _ : state) {
    for (size_t i = 0; i < kMessages; ++i)
      main.QueueMessage(std::vector<uint8_t>(kSize, uint8_t('a' + i % 26)));
    size_t received = 0;
    while (received < kMessages) {
      debuggerFrames.Wait(1000);
      while (debugger.TakeReceivedFrame())
        ++received;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kMessages * kSize));
  debugger.Stop();
  main.Stop();
}
BENCHMARK(BM_LinkTrace1MB)->Name("Link/Trace1MB")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
