//===- ArchiveBytes.h - Archive round trips through memory -------*- C++ -*-===//
//
// Record tests store objects and records into bytes, read bytes back, and cut
// valid records short to see damaged input refused. These helpers do the
// archive plumbing through a CMemFile so that the tests show only the record.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/Object.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

/// The bytes CArchive::WriteObject writes for \p object: its class (a
/// new-class record) followed by the record its Serialize writes.
inline std::vector<uint8_t> StoreObject(const CObject &object) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  ar.WriteObject(&object);
  ar.Close();
  return file.GetData();
}

/// Reads one object of class \p T (or derived) from \p bytes with
/// CArchive::ReadNewObjectAs. Returns nullptr for the null tag; throws
/// CArchiveException for damaged input, as the archive does.
template <class T> std::unique_ptr<T> LoadObject(const std::vector<uint8_t> &bytes) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  return ar.ReadNewObjectAs<T>();
}

/// The bytes \p write (called with a storing CArchive) writes, for records a
/// test serializes directly rather than as an object.
template <class F> std::vector<uint8_t> StoreWith(F &&write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  ar.Close();
  return file.GetData();
}

/// Calls \p read with a loading CArchive over \p bytes. Returns the number of
/// bytes the read took (the archive hands back what it buffered but did not
/// use). Exceptions of \p read pass on.
template <class F> uint64_t LoadWith(const std::vector<uint8_t> &bytes, F &&read) {
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  read(ar);
  ar.Flush();
  return file.GetPosition();
}

/// The bytes record.Serialize writes to a storing archive.
template <class T> std::vector<uint8_t> StoreRecord(T &record) {
  return StoreWith([&record](CArchive &ar) { record.Serialize(ar); });
}

/// Reads \p bytes into \p record with its Serialize; returns the number of
/// bytes the record took. Exceptions of Serialize pass on.
template <class T> uint64_t LoadRecord(const std::vector<uint8_t> &bytes, T &record) {
  return LoadWith(bytes, [&record](CArchive &ar) { record.Serialize(ar); });
}

/// Calls \p check with every proper prefix of \p bytes (from the empty one to
/// the one lacking only the last byte), under a trace naming its length.
template <class F> void ForEachTruncation(const std::vector<uint8_t> &bytes, F &&check) {
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(testing::Message() << "cut to " << length << " of " << bytes.size()
                                    << " bytes");
    check(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
  }
}

/// Expects \p action to throw CArchiveException, and of \p cause when one is
/// given.
template <class F>
void ExpectArchiveException(F &&action,
                            std::optional<CArchiveException::ECause> cause = std::nullopt) {
  try {
    action();
    ADD_FAILURE() << "no CArchiveException";
  } catch (const CArchiveException &e) {
    if (cause) {
      EXPECT_EQ(e.m_cause, *cause);
    }
  }
}

/// Expects \p load (called with the cut bytes) to throw CArchiveException, of
/// \p cause when one is given, for every proper prefix of the valid record
/// \p bytes.
template <class F>
void ExpectEveryTruncationThrows(const std::vector<uint8_t> &bytes, F &&load,
                                 std::optional<CArchiveException::ECause> cause = std::nullopt) {
  ForEachTruncation(bytes, [&](const std::vector<uint8_t> &cut) {
    ExpectArchiveException([&] { load(cut); }, cause);
  });
}
