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

#include <cfenv>

/// The floating-point exceptions that trap on this thread (as fegetexcept),
/// read in line: every export reads it, and a host's loop over patterns
/// makes hundreds of exported calls per pattern.
inline int CurrentFpuTraps() {
#if defined(__x86_64__) || defined(__i386__)
  // The x87 control word's mask bits, as glibc's fegetexcept reads them.
  unsigned short control;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return ~control & FE_ALL_EXCEPT;
#else
  return fegetexcept();
#endif
}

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
  CFpuCallGuard() : m_savedTraps(CurrentFpuTraps()) {
    if (m_savedTraps > 0)
      MaskAll();
  }
  ~CFpuCallGuard() {
    if (m_savedTraps > 0)
      Restore();
  }
  CFpuCallGuard(const CFpuCallGuard &) = delete;
  CFpuCallGuard &operator=(const CFpuCallGuard &) = delete;

private:
  /// The work when the caller traps some exceptions (the rare case).
  static void MaskAll();
  void Restore();

  int m_savedTraps;
};
