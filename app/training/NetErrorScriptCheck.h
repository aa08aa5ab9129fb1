//===- NetErrorScriptCheck.h - OK of the net error function dialog -*- C++ -*-===//
//
// Before the net error function dialog stores a scripted summand kind or a
// scripted net error function, the scripted elements must compile and define
// the function the choice needs. This is that check as a plain function: it
// compiles through a callback and asks the scripted-elements port what is
// bound, and names the refusal text (caption "Error", error icon).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class IScriptedElementsPort;

/// The refusal when the scripted elements do not compile.
inline constexpr const char *kScriptedCompileFailedText =
    "Unable to compile required scripted elements.\r\nSee Script Trace window for details.";

/// The check of OK for summand kind \p summandKind (EPattErrSummation) and net
/// error function \p netErrorFunc (ENetErrFunc). Nothing is checked (and
/// \p compile is not called) unless one of them is scripted. Otherwise
/// \p compile runs; when it fails, the compile refusal; else a scripted
/// summand kind without a bound summand function, or a scripted net error
/// function without a bound net error function, gives the "not found" text
/// with the expected declaration. \returns the refusal text, or nothing when
/// the dialog may store the values (the caller then switches the scripted
/// elements on when one was scripted).
std::optional<std::string> CheckScriptedNetErrorChoice(int32_t summandKind, int32_t netErrorFunc,
                                                       const std::function<bool()> &compile,
                                                       const IScriptedElementsPort &port);

/// Whether \p summandKind or \p netErrorFunc is a scripted one.
bool IsScriptedNetErrorChoice(int32_t summandKind, int32_t netErrorFunc);
