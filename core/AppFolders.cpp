//===- AppFolders.cpp - The program's folders -----------------------------===//

#include "core/AppFolders.h"

#include "core/Constants.h"

std::string GetUserDataFolder() {
  std::string base = GetUserDataHome();
  // Without HOME the folder is still named below the root, as it always was.
  if (base.empty())
    base = "/.local/share";
  return base + "/" + std::string(g_productFolderName);
}
