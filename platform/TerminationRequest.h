//===- TerminationRequest.h - Whether the program is asked to end -*- C++ -*-===//
//
// A termination signal (SIGTERM, SIGINT, SIGHUP) is handled in order once the
// window's thread gets to it. Until then, long work that runs on the way there
// asks here whether it should give up: a script build cuts its compile short,
// and a queued script run does not start.
//
//===----------------------------------------------------------------------===//
#pragma once

/// Notes that the program is asked to end. Async-signal-safe.
void RequestTermination() noexcept;

/// Whether RequestTermination was called (and not forgotten since).
bool IsTerminationRequested() noexcept;

/// Forgets the request (a test that asked for the program's end goes on).
void ForgetTerminationRequest() noexcept;
