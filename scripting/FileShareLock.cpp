//===- FileShareLock.cpp - Share modes between open files -----------------===//

#include "scripting/FileShareLock.h"

#include "platform/File.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>
#include <limits>

namespace {

/// Bytes in the range of one fact: as many descriptors without read access
/// as may hold the same fact at once.
constexpr off_t kSlots = 256;

enum EFact { factRead, factWrite, factDenyRead, factDenyWrite, kFactCount };

/// The first lock byte of \p fact: the ranges lie at the top of the offsets.
off_t FactStart(EFact fact) {
  return std::numeric_limits<off_t>::max() - kFactCount * kSlots + 1 + fact * kSlots;
}

struct flock LockRecord(short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return lock;
}

int Fcntl(int fd, int command, struct flock &lock) {
  int result;
  do {
    result = ::fcntl(fd, command, &lock);
  } while (result < 0 && errno == EINTR);
  return result;
}

/// Whether \p fd may read (a shared lock needs read access).
bool CanRead(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

enum class ELockResult { done, conflict, unsupported };

/// Takes a lock on a free byte of \p fact's range.
ELockResult Mark(int fd, EFact fact, bool shared) {
  const short type = shared ? F_RDLCK : F_WRLCK;
  for (off_t slot = 0; slot < kSlots; ++slot) {
    struct flock lock = LockRecord(type, FactStart(fact) + slot, 1);
    if (Fcntl(fd, F_OFD_SETLK, lock) == 0)
      return ELockResult::done;
    if (errno != EAGAIN && errno != EACCES)
      return ELockResult::unsupported;
  }
  return ELockResult::conflict;
}

/// Whether another open file description holds \p fact.
ELockResult Check(int fd, EFact fact) {
  struct flock lock = LockRecord(F_WRLCK, FactStart(fact), kSlots);
  if (Fcntl(fd, F_OFD_GETLK, lock) != 0)
    return ELockResult::unsupported;
  return lock.l_type == F_UNLCK ? ELockResult::done : ELockResult::conflict;
}

} // namespace

bool FileShareModeFromFlags(unsigned flags, SFileShareMode &mode) {
  switch (flags & 0x3u) {
  case CFile::modeRead:
    mode.read = true;
    mode.write = false;
    break;
  case CFile::modeWrite:
    mode.read = false;
    mode.write = true;
    break;
  case CFile::modeReadWrite:
    mode.read = mode.write = true;
    break;
  default:
    return false;
  }
  switch (flags & 0x70u) {
  case CFile::shareCompat:
  case CFile::shareExclusive:
    mode.denyRead = mode.denyWrite = true;
    return true;
  case CFile::shareDenyWrite:
    mode.denyRead = false;
    mode.denyWrite = true;
    return true;
  case CFile::shareDenyRead:
    mode.denyRead = true;
    mode.denyWrite = false;
    return true;
  case CFile::shareDenyNone:
    mode.denyRead = mode.denyWrite = false;
    return true;
  default:
    return false;
  }
}

bool AcquireFileShareLock(int fd, const SFileShareMode &mode) {
  const bool shared = CanRead(fd);
  const struct {
    bool wanted;
    EFact mark;
    EFact conflicting;
  } facts[] = {
      {mode.read, factRead, factDenyRead},
      {mode.write, factWrite, factDenyWrite},
      {mode.denyRead, factDenyRead, factRead},
      {mode.denyWrite, factDenyWrite, factWrite},
  };
  for (const auto &fact : facts) {
    if (!fact.wanted)
      continue;
    const ELockResult marked = Mark(fd, fact.mark, shared);
    if (marked == ELockResult::unsupported)
      return true;
    if (marked == ELockResult::conflict)
      return false;
  }
  for (const auto &fact : facts) {
    if (!fact.wanted)
      continue;
    const ELockResult checked = Check(fd, fact.conflicting);
    if (checked == ELockResult::unsupported)
      return true;
    if (checked == ELockResult::conflict)
      return false;
  }
  return true;
}
