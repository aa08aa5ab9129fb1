//===- AppFolders.cpp - The program's folders -----------------------------===//

#include "core/AppFolders.h"

#include "core/Constants.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string GetUserDataFolder() {
  const char *dataHome = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (dataHome && *dataHome == '/') {
    base = dataHome;
  } else {
    const char *home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  return base + "/" + std::string(g_productFolderName);
}

std::string GetProgramFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&GetProgramFolder), &info) == 0 || !info.dli_fname)
    return ".";
  std::error_code error;
  std::filesystem::path path = std::filesystem::canonical(info.dli_fname, error);
  if (error)
    path = info.dli_fname;
  std::string folder = path.parent_path().string();
  return folder.empty() ? "." : folder;
}
