//===- SweepFileGuard.h - Which files a sweep changed outside its folder -*- C++ -*-===//
//
// A sweep may change files only in its scratch folder. The guard sits between
// the process and the C library's calls that create, write, rename or delete
// a file (open with a writing flag, fopen for writing, rename, unlink, mkdir,
// truncate, chmod, link and the like, each also in its "at" form): the
// sweep's program defines those functions itself, so that every caller in
// the process (our code, the C++ library, Qt) reaches the guard first, which
// notes a path outside the allowed folders and then calls the C library's
// own function. Reading is not watched: a sweep reads what its cases name.
//
// Allowed: the scratch folder and the devices (/dev/null, /dev/zero, a
// terminal). What the guard notes waits in a list until TakeViolations.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

namespace sweep {

/// Starts watching: changes outside \p scratch (an absolute folder) and /dev
/// are noted from now on.
void GuardFiles(const std::string &scratch);
/// Stops watching (nothing is noted any more).
void UnguardFiles();
/// The changes noted since the last call ("unlink /home/x/y"), and empties
/// the list.
std::vector<std::string> TakeViolations();

} // namespace sweep
