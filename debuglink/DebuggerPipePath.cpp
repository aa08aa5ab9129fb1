//===- DebuggerPipePath.cpp - Where the debugger link's socket lives ------===//

#include "debuglink/DebuggerPipePath.h"

#include <cerrno>
#include <cstdlib>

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

bool PrepareDebuggerPipeFolder(const std::string &folder) {
  if (folder.empty())
    return false;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  // An existing folder someone else made (or a link planted in /tmp) is
  // not used.
  return IsPrivateFolder(folder);
}
