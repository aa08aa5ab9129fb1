//===- FpuExceptionMask.cpp - Floating-point state of the library ---------===//

#include "dll/FpuExceptionMask.h"

#include <cfenv>

// fegetexcept, feenableexcept and fedisableexcept are glibc extensions of
// <fenv.h>; they set the x87 and the SSE masks together.

CFpuExceptionMask::CFpuExceptionMask() : m_savedTraps(fegetexcept()) {
  fedisableexcept(FE_ALL_EXCEPT);
}

CFpuExceptionMask::~CFpuExceptionMask() {
  feclearexcept(FE_ALL_EXCEPT);
  fedisableexcept(FE_ALL_EXCEPT);
  if (m_savedTraps > 0)
    feenableexcept(m_savedTraps);
}

void CFpuCallGuard::MaskAll() { fedisableexcept(FE_ALL_EXCEPT); }

void CFpuCallGuard::Restore() {
  feclearexcept(m_savedTraps);
  feenableexcept(m_savedTraps);
}
