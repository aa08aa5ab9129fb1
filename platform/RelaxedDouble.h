//===- RelaxedDouble.h - A double that other threads read meanwhile -*- C++ -*-===//
//
// CRelaxedDouble is a double that one thread writes while other threads may
// read it: a think run sets each neuron's activation every step while the
// window's thread draws the net. Every read and every write is one relaxed
// atomic access (a plain load or store of eight bytes on x86-64), so a
// reader sees a value that was written, never a torn one, and the access is
// no data race. It orders nothing else: a reader that needs a whole step's
// values waits for the step's end (g_runStepLock).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>

/// A double read and written by relaxed atomic accesses (see the file
/// comment). It reads and assigns as a double. One thread writes it at a
/// time: a compound assignment reads, then writes.
class CRelaxedDouble {
public:
  CRelaxedDouble(double value = 0.0) : m_value(value) {}
  CRelaxedDouble(const CRelaxedDouble &other) : m_value(double(other)) {}
  CRelaxedDouble &operator=(const CRelaxedDouble &other) { return *this = double(other); }
  CRelaxedDouble &operator=(double value) {
    std::atomic_ref<double>(m_value).store(value, std::memory_order_relaxed);
    return *this;
  }
  operator double() const {
    return std::atomic_ref<double>(const_cast<double &>(m_value)).load(std::memory_order_relaxed);
  }

  CRelaxedDouble &operator+=(double value) { return *this = double(*this) + value; }
  CRelaxedDouble &operator-=(double value) { return *this = double(*this) - value; }
  CRelaxedDouble &operator*=(double value) { return *this = double(*this) * value; }
  CRelaxedDouble &operator/=(double value) { return *this = double(*this) / value; }

private:
  alignas(std::atomic_ref<double>::required_alignment) double m_value;
};

static_assert(sizeof(CRelaxedDouble) == sizeof(double) && std::atomic_ref<double>::is_always_lock_free,
              "a relaxed double keeps a double's layout and never takes a lock");
