//===- DebuggerPipePath.cpp - Where the debugger link's socket lives ------===//

#include "debuglink/DebuggerPipePath.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Whether \p folder is a folder of the user's (not a link) that no one else
/// may write to.
bool IsPrivateFolder(const std::string &folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0)
    return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string GetDebuggerPipeFolder() {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
    return runtime;
  return "/tmp/kelvanor-" + std::to_string(::geteuid());
}

std::string GetDebuggerPipePath(const std::string &name) {
  return GetDebuggerPipeFolder() + "/" + name;
}

std::string GetDebuggerPipeLockPath(const std::string &socketPath) {
  return socketPath + ".lock";
}

namespace {

/// The whole of a file, for a lock of \p type.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

} // namespace

int HoldDebuggerPipeName(const std::string &socketPath) {
  const std::string lockPath = GetDebuggerPipeLockPath(socketPath);
  const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return -1;
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool IsDebuggerPipeNameHeld(const std::string &socketPath) {
  const std::string lockPath = GetDebuggerPipeLockPath(socketPath);
  const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  struct flock lock = WholeFile(F_RDLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

bool PrepareDebuggerPipeFolder(const std::string &folder) {
  if (folder.empty())
    return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  // An existing folder someone else made (or a link planted in /tmp) is
  // not used.
  return IsPrivateFolder(folder);
}
