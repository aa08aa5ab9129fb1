//===- ThreadProcessors.h - Where the calling thread may run ----*- C++ -*-===//
//
// Tests of thread placement compare the processors a thread may run on with
// the ones the process may use; tests of the processor count narrow them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

/// The processors the calling thread may run on, in the system's order
/// (empty when the system does not tell).
inline std::vector<int> ThreadProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  if (::pthread_getaffinity_np(::pthread_self(), sizeof(set), &set) != 0)
    return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set))
      processors.push_back(cpu);
  return processors;
}

/// Runs \p fn on a thread of its own that may run only on \p processors
/// (taken from ThreadProcessors). \returns false, without calling \p fn,
/// when the thread could not be narrowed so.
template <class Fn> bool RunOnProcessors(const std::vector<int> &processors, Fn fn) {
  bool narrowed = false;
  std::thread thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : processors)
      CPU_SET(cpu, &set);
    narrowed = ::pthread_setaffinity_np(::pthread_self(), sizeof(set), &set) == 0;
    if (narrowed)
      fn();
  });
  thread.join();
  return narrowed;
}
