//===- NetErrorScriptCheck.cpp - OK of the net error function dialog ------===//

#include "app/training/NetErrorScriptCheck.h"

#include "training/NetErrorFunction.h"
#include "training/ScriptedElements.h"

// These functions decide whether a net error choice may be stored. The first tells whether a
// script is involved at all; the second uses it to return early, then compiles, and asks the port
// for bound functions only after the compile succeeded.
bool IsScriptedNetErrorChoice(int32_t summandKind, int32_t netErrorFunc) {
  return summandKind == PATT_SUM_USR || netErrorFunc == NET_ERR_USR;
}

std::optional<std::string> CheckScriptedNetErrorChoice(int32_t summandKind, int32_t netErrorFunc,
                                                       const std::function<bool()> &compile,
                                                       const IScriptedElementsPort &port) {
  if (!IsScriptedNetErrorChoice(summandKind, netErrorFunc))
    return std::nullopt;
  // An empty callback counts as a failed compile; calling it would throw std::bad_function_call.
  if (!compile || !compile())
    return std::string(kScriptedCompileFailedText);
  const std::string expected = "\r\nExpected function signature:\r\n\r\n";
  // If both functions are needed and both are missing, only the summand's text is returned.
  if (summandKind == PATT_SUM_USR && !port.HasSummandFunction())
    return "Script function to calculate net error pattern summands not found in scripted "
           "elements script!" +
           expected + std::string(g_scriptedSummandDeclaration);
  if (netErrorFunc == NET_ERR_USR && !port.HasNetErrorFunction())
    return "Script function to calculate net error not found in scripted elements script!" +
           expected + std::string(g_scriptedNetErrorDeclaration);
  return std::nullopt;
}
