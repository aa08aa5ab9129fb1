//===- ProgramFolders.cpp - Where programs and user data live -------------===//

#include "platform/ProgramFolders.h"

#include "platform/LaunchProcess.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Stops at a single character, so the root "/" stays as it is while "/data//" becomes "/data".
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

} // namespace

// Asks the dynamic loader which module holds this function's own address, so code linked into a
// shared library gets the library's folder.
std::string GetProgramFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&GetProgramFolder), &info) == 0 || !info.dli_fname)
    return ".";
  // Resolves symbolic links, so a program started through a link yields the folder of the real
  // file; on failure the loader's name is used unresolved.
  std::error_code error;
  std::filesystem::path path = std::filesystem::canonical(info.dli_fname, error);
  if (error)
    path = info.dli_fname;
  std::string folder = path.parent_path().string();
  // A bare file name has no parent path, which stands for the current folder.
  return folder.empty() ? "." : folder;
}

std::string GetUserDataHome() {
  const char *dataHome = std::getenv("XDG_DATA_HOME");
  // Testing the first character turns down a relative path and an empty value alike; both fall
  // through to HOME.
  if (dataHome && *dataHome == '/')
    return WithoutTrailingSlashes(dataHome);
  const char *home = std::getenv("HOME");
  if (!home || !*home)
    return {};
  return WithoutTrailingSlashes(home) + "/.local/share";
}

std::string ProgramPathIn(const std::string &folder, const std::string &name) {
  if (folder.empty())
    return {};
  std::string path = folder;
  if (path.back() != '/')
    path += '/';
  return path + name;
}

std::string FindProgramFolder(const std::string &ownFolder, const std::string &name) {
  if (name.empty())
    return {};
  if (!ownFolder.empty() && !FindExecutable(ProgramPathIn(ownFolder, name)).empty())
    return ownFolder;
  const std::string found = FindExecutable(name);
  const size_t slash = found.find_last_of('/');
  if (slash == std::string::npos)
    return {};
  // For "/tool" the slash is at 0 and the cut would leave nothing, so the root is spelled out.
  return slash == 0 ? "/" : found.substr(0, slash);
}

std::string InstalledDocumentation(const std::string &programFolder) {
  if (programFolder.empty())
    return {};
  const std::filesystem::path readme =
      std::filesystem::path(programFolder) / ".." / "share" / "doc" / "kelvanor" / "README.md";
  std::error_code error;
  if (!std::filesystem::is_regular_file(readme, error))
    return {};
  // Folds the ".." away: "/usr/bin" gives "/usr/share/doc/kelvanor/README.md" when no links are
  // involved.
  return std::filesystem::weakly_canonical(readme, error).string();
}
