//===- FpuExceptionMask.h - Floating-point state of the library ---*- C++ -*-===//
//
// The library's arithmetic runs with every floating-point exception masked,
// whatever the host has enabled. CFpuExceptionMask masks them for the life of
// the library object (the thread that loads the library) and puts the saved
// mask back at unload; CFpuCallGuard does the same around one exported call
// on the caller's thread, so that a host that traps floating-point exceptions
// gets no trap from inside the library and finds its own mask unchanged.
//
//===----------------------------------------------------------------------===//
#pragma once

/// Masks every floating-point exception from construction to destruction;
/// the destructor clears the pending exception flags and restores the saved
/// exception mask (the rest of the floating-point state stays as it is).
class CFpuExceptionMask {
public:
  CFpuExceptionMask();
  ~CFpuExceptionMask();
  CFpuExceptionMask(const CFpuExceptionMask &) = delete;
  CFpuExceptionMask &operator=(const CFpuExceptionMask &) = delete;

  /// The exceptions that were unmasked (trapping) at construction.
  int GetSavedTraps() const { return m_savedTraps; }

private:
  int m_savedTraps;
};

/// Masks every floating-point exception for one exported call. At the end it
/// clears the flags of the exceptions the caller traps (so that unmasking
/// them again cannot raise a trap for the library's work) and restores the
/// caller's mask; the flags of masked exceptions stay as the call left them.
class CFpuCallGuard {
public:
  CFpuCallGuard();
  ~CFpuCallGuard();
  CFpuCallGuard(const CFpuCallGuard &) = delete;
  CFpuCallGuard &operator=(const CFpuCallGuard &) = delete;

private:
  int m_savedTraps;
};
