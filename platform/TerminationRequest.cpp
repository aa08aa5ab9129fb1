//===- TerminationRequest.cpp - Whether the program is asked to end -------===//

#include "platform/TerminationRequest.h"

#include <atomic>

namespace {

// One lock-free flag carries the request from RequestTermination to the code that polls it;
// nothing is queued, so repeated requests count as one until the flag is cleared.
std::atomic<bool> g_terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

} // namespace

void RequestTermination() noexcept { g_terminationRequested.store(true); }

bool IsTerminationRequested() noexcept { return g_terminationRequested.load(); }

void ForgetTerminationRequest() noexcept { g_terminationRequested.store(false); }
