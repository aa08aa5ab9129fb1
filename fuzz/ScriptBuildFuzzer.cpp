//===- ScriptBuildFuzzer.cpp - Fuzz target: building a script -------------===//
//
// Feeds the input as the script file that the program's script engine host
// builds (CScriptEngine::CheckSyntax): the engine with the program's whole
// registered script API, the build first tried in a child process and then
// repeated in this one when it was clean. No script text may bring this
// process down or hold it; a build either succeeds or fails with at least one
// error line that tells why.
//
// The child's time limit is kept short, so that a compile the limit ends and
// one that ends just inside it (and is then repeated here) both stay within
// the one second a run may take.
//
//===----------------------------------------------------------------------===//

#include "fuzz/FuzzSupport.h"
#include "scripting/ScriptEngine.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

CScriptEngine &Host() {
  static CScriptEngine &host = [] () -> CScriptEngine & {
    CScriptEngine &engine = GetScriptEngine();
    if (!engine.Initialize())
      std::abort();
    engine.SetBuildTimeLimit(std::chrono::milliseconds(300));
    return engine;
  }();
  return host;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static CFuzzInputFile input;
  CScriptEngine &host = Host();
  host.SelectScriptFile(input.Fill(data, size));
  const bool built = host.CheckSyntax();
  const int result = host.GetRunResult();
  if (built != (result == SR_OK))
    std::abort();
  if (result != SR_OK && result != SR_BUILD_FAILED)
    std::abort();
  if (result == SR_BUILD_FAILED && (host.GetErrorCount() < 1 || host.GetMessageText().empty()))
    std::abort(); // a failed build must say why
  return 0;
}
