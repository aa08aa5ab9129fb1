//===- LibraryLoad.cpp - The application object's load and unload --------===//
//
// The application object is built and started when the library is loaded and
// shut down and destroyed when it is unloaded. This file is linked after the
// core, so that the core's static objects (the run-time class registry among
// them) are set up before the object starts and torn down after it is gone.
//
//===----------------------------------------------------------------------===//

#include "dll/KelvanorDllApp.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace {

/// The full path of this library file (empty when it cannot be found).
std::string LibraryPath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&LibraryPath), &info) || !info.dli_fname)
    return std::string();
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved))
    return resolved;
  return info.dli_fname;
}

__attribute__((constructor)) void LoadLibraryApp() {
  try {
    auto app = std::make_unique<CKelvanorDllApp>();
    app->InitInstance(LibraryPath());
    g_dllApp = app.release();
  } catch (...) {
    // Without an application object every export returns its failure value.
    g_dllApp = nullptr;
  }
}

__attribute__((destructor)) void UnloadLibraryApp() {
  std::unique_ptr<CKelvanorDllApp> app(g_dllApp);
  g_dllApp = nullptr;
  if (!app)
    return;
  try {
    app->ExitInstance();
  } catch (...) {
    // Unloading goes on; the object is destroyed all the same.
  }
}

} // namespace
