//===- FileShareLock.h - Share modes between open files ---------*- C++ -*-===//
//
// A script's `file` is opened with a share mode that says what others may do
// with the file while it is open: read it, write it, both or neither. Linux
// has no mandatory share modes, so the modes are kept as advisory locks on
// the open file description (F_OFD_SETLK), which every script `file` takes
// and checks: between such files the conflicts are those of the framework's
// share modes; a program that takes no lock is not kept out.
//
// Each open marks four facts, each in a range of lock bytes far beyond any
// data: "opened for reading", "opened for writing", "denies reading",
// "denies writing". An open may go ahead when no other open file description
// denies the access it asks for and it denies nothing that another one has.
// A descriptor marks a fact with a shared lock when it may read (an exclusive
// one otherwise, which needs a byte of the range of its own), marks before it
// checks, and unmarks only by closing: two opens that race can both be
// refused, never both admitted.
//
//===----------------------------------------------------------------------===//
#pragma once

/// What an open asks for and what it denies others.
struct SFileShareMode {
  bool read = false;      ///< opened for reading
  bool write = false;     ///< opened for writing
  bool denyRead = false;  ///< others may not read
  bool denyWrite = false; ///< others may not write
};

/// The share mode of the framework's open \p flags (CFile::OpenFlags):
/// shareCompat and shareExclusive deny both, shareDenyWrite writing,
/// shareDenyRead reading, shareDenyNone nothing. False for an access mode
/// or share value that the flags cannot hold.
bool FileShareModeFromFlags(unsigned flags, SFileShareMode &mode);

/// Marks \p mode on the open file description of \p fd and checks it against
/// the marks of every other open file description of the same file. False
/// when they conflict (a sharing violation); the caller then closes \p fd,
/// which removes the marks. A file system without these locks admits every
/// open (true).
bool AcquireFileShareLock(int fd, const SFileShareMode &mode);
