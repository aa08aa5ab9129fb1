//===- ScriptedElements.h - Scripted net error functions as training sees them -*- C++ -*-===//
//
// The user may replace the pattern-error summand and the net error by
// functions of the scripted-elements script. The scripting subsystem compiles
// that script and binds the functions; training reaches them only through the
// port below, so that the core links without a script engine. Until the
// scripting subsystem installs its implementation, the null port answers:
// scripted elements are off and no function is bound, so every scripted call
// fails.
//
// The calls are made by CNetErrorFunction while it holds its own lock, so one
// call is made at a time.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

/// Declaration of the scripted pattern-error summand function.
inline constexpr std::string_view g_scriptedSummandDeclaration =
    "double CalculateNetErrorSummand(double activation, double targetActivation, uint outNeuronNum)";
/// Declaration of the scripted net error function.
inline constexpr std::string_view g_scriptedNetErrorDeclaration =
    "double CalculateNetError(double errorSum, uint summandCount)";

/// The scripted elements as the net error function uses them.
class IScriptedElementsPort {
public:
  virtual ~IScriptedElementsPort() = default;

  /// Whether the user switched scripted elements on.
  virtual bool IsEnabled() const = 0;
  /// Whether the summand function is bound (the script defines it).
  virtual bool HasSummandFunction() const = 0;
  /// Whether the net error function is bound.
  virtual bool HasNetErrorFunction() const = 0;
  /// Runs the summand function with \p activation, \p targetActivation and
  /// \p outNeuronNum (counted from 1). \returns true with \p result set when
  /// preparing, the arguments and the execution succeeded and the function
  /// finished normally; false otherwise.
  virtual bool CallSummand(double activation, double targetActivation, uint32_t outNeuronNum,
                           double &result) = 0;
  /// Runs the net error function with \p errorSum and \p summandCount;
  /// results as CallSummand.
  virtual bool CallNetError(double errorSum, uint32_t summandCount, double &result) = 0;
  /// A run is being stopped (a teach run's stop or abort, the program's
  /// end): a call that runs now is aborted when it has not returned after a
  /// short grace (its call then fails), and so is every call after the
  /// grace until ResumeCalls, so that a function that never returns cannot
  /// hold the run. Any thread, and a signal handler.
  virtual void StopRunningCalls() {}
  /// A new run begins (a teach start, an evaluation of the net error): calls
  /// run again as usual.
  virtual void ResumeCalls() {}
  /// The call that runs now: a number that every call gets anew (from 1 on),
  /// 0 while none runs. A thread that sees the same number again after a
  /// while has seen one call run all that time. Any thread.
  virtual uint64_t GetRunningCall() const { return 0; }
  /// Bounds the calls of the calling thread, for the window's thread, which
  /// must never wait for ever (an evaluation of the net error runs its
  /// summands there): from now on a call of this thread that has not
  /// returned \p ms after it began is aborted (it fails), and every later
  /// call of the thread fails at once, until the bound is set again; 0 lifts
  /// the bound. Calls of other threads are not touched.
  virtual void BoundCallsOfThisThread(unsigned ms) { (void)ms; }
  /// Whether the bound of this thread aborted a call since it was set.
  virtual bool WasCallOfThisThreadCutShort() const { return false; }
  /// Why the last call that failed since ResumeCalls failed, as the script
  /// engine tells it ("Stack overflow in double F(double) at line 3"); empty
  /// when no call failed with a reason of its own. Any thread.
  virtual std::string GetLastFailure() const { return std::string(); }
};

/// Bounds the scripted calls of this thread (BoundCallsOfThisThread) to
/// \p ms each for the object's life.
class CScriptedCallBound {
public:
  explicit CScriptedCallBound(unsigned ms);
  ~CScriptedCallBound();
  CScriptedCallBound(const CScriptedCallBound &) = delete;
  CScriptedCallBound &operator=(const CScriptedCallBound &) = delete;

  /// Whether the bound aborted a call of this thread.
  bool CutShort() const;

private:
  /// The port bound (the one in force when the object was made).
  IScriptedElementsPort &m_port;
};

/// The port while no script engine is bound: off, nothing bound, every call
/// fails.
class CNullScriptedElementsPort final : public IScriptedElementsPort {
public:
  bool IsEnabled() const override { return false; }
  bool HasSummandFunction() const override { return false; }
  bool HasNetErrorFunction() const override { return false; }
  bool CallSummand(double, double, uint32_t, double &) override { return false; }
  bool CallNetError(double, uint32_t, double &) override { return false; }
};

namespace kv_detail {
/// The installed port; null for the null port.
inline std::atomic<IScriptedElementsPort *> g_scriptedElementsPort{nullptr};
} // namespace kv_detail

/// The scripted elements in force: the installed port, else the null port.
inline IScriptedElementsPort &GetScriptedElementsPort() {
  static CNullScriptedElementsPort nullPort;
  IScriptedElementsPort *port = kv_detail::g_scriptedElementsPort.load(std::memory_order_acquire);
  return port ? *port : nullPort;
}

/// Installs \p port (not owned; it must outlive its use), or the null port for
/// null. Returns the port installed before (null for the null port).
inline IScriptedElementsPort *SetScriptedElementsPort(IScriptedElementsPort *port) {
  return kv_detail::g_scriptedElementsPort.exchange(port, std::memory_order_acq_rel);
}

inline CScriptedCallBound::CScriptedCallBound(unsigned ms) : m_port(GetScriptedElementsPort()) {
  m_port.BoundCallsOfThisThread(ms);
}
inline CScriptedCallBound::~CScriptedCallBound() { m_port.BoundCallsOfThisThread(0); }
inline bool CScriptedCallBound::CutShort() const { return m_port.WasCallOfThisThreadCutShort(); }
