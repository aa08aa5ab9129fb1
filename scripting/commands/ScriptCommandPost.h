//===- ScriptCommandPost.h - Script functions hand commands over -*- C++ -*-===//
//
// The script thread's half of a command: a script API function that needs
// the GUI thread calls PostScriptCommand with its command code and its
// arguments. The arguments go into the host's typed argument slots in
// declaration order, counted per type (the first string into string slot 0,
// the second into string slot 1, the first uint into uint slot 0, ...);
// then the completion event is reset, WM_APP_SCRIPT_COMMAND posted and the
// function waits until the GUI thread has run the command. The results are
// read back from the slots with the Result... functions.
//
//   bool ScriptSetPatternErrorViewerRange(uint32_t from, uint32_t to) {
//     CScriptEngine *host = PostScriptCommand(kSetRange, from, to, false);
//     return host && BoolResult(*host);
//   }
//
// Outside a script run (a scripted element called on a teach thread) nothing
// is written or posted and PostScriptCommand answers null: the function
// returns its failure result, never what a slot held from an earlier run.
//
// Slot types: std::string (string slots), int32_t (int), uint32_t (uint, also
// the script's enums), uint64_t and pointers (uint64), bool (bool), double
// (double).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptEngine.h"

#include <cstdint>
#include <string>
#include <type_traits>

/// The host of the script that calls this function while its run goes on;
/// null on a thread without a calling script or while no script runs.
CScriptEngine *GetRunningScriptHost();

/// Where the next argument of each type goes.
class CScriptSlotWriter {
public:
  explicit CScriptSlotWriter(CScriptEngine &host) : m_host(host) {}

  void Put(const std::string &value) { m_host.SetStringArg(m_strings++, value); }
  void Put(const char *value) { Put(std::string(value)); }
  void Put(int32_t value) { m_host.SetIntArg(m_ints++, value); }
  void Put(uint32_t value) { m_host.SetUIntArg(m_uints++, value); }
  void Put(uint64_t value) { m_host.SetUInt64Arg(m_uint64s++, value); }
  void Put(bool value) { m_host.SetBoolArg(m_bools++, value); }
  void Put(double value) { m_host.SetDoubleArg(m_doubles++, value); }
  template <class T> void Put(T *pointer) { Put(uint64_t(reinterpret_cast<uintptr_t>(pointer))); }

private:
  CScriptEngine &m_host;
  int m_strings = 0;
  int m_ints = 0;
  int m_uints = 0;
  int m_uint64s = 0;
  int m_bools = 0;
  int m_doubles = 0;
};

/// Writes \p args into the calling host's slots, sets \p code as the pending
/// command and posts it, waiting until it is done (see the file comment).
/// The host to read the results from, or null when no script runs (nothing
/// written or posted) or the message could not be posted (the run then ends
/// as a command error).
template <class... Args> CScriptEngine *PostScriptCommand(int code, const Args &...args) {
  CScriptEngine *host = GetRunningScriptHost();
  if (!host)
    return nullptr;
  CScriptSlotWriter writer(*host);
  (writer.Put(args), ...);
  host->SetPendingCommand(code);
  return host->PostCommandAndWait(true) ? host : nullptr;
}

/// Posts command \p code without arguments; script functions of the form
/// `void f()` register an instance.
template <int code> void PostPlain() { PostScriptCommand(code); }
/// Posts command \p code with one bool, for `void f(bool)`.
template <int code> void PostBool(bool value) { PostScriptCommand(code, value); }

/// The results a command wrote: bool slot 0, int slot \p index, uint slot
/// 0, string slot 0, double slot 0 (each the type's zero when the slot is
/// missing).
bool BoolResult(CScriptEngine &host);
int32_t IntResult(CScriptEngine &host, int index = 0);
uint32_t UIntResult(CScriptEngine &host);
std::string StringResult(CScriptEngine &host);
double DoubleResult(CScriptEngine &host);

/// Whether a script that waits for the end of a think or teach run has one
/// to wait for: thinking or teaching is active, or a run has ended and the
/// document of \p host has not handled its end yet (the notice that ends
/// the wait, CScriptEngine::NotifyRunIdle, is still to come). Without the
/// last part a wait that begins just after a run's thread went idle would
/// return before the document has closed the run.
bool ScriptRunIsActive(CScriptEngine &host);

/// StopThink and StopTeaching: when a think or teach run is active, posts
/// \p code (without resetting the completion event) and waits until a run
/// ends, the script is suspended or it is aborted; returns at once when
/// neither run is active. The wait is marked under the host's run lock
/// before the post, so a run that ends in between still ends it.
void WaitForRunEnd(int code);
