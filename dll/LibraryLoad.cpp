//===- LibraryLoad.cpp - The application object's load and unload --------===//
//
// The application object is built and started when the library is loaded and
// shut down and destroyed when it is unloaded. This file is linked after the
// core, so that the core's static objects (the run-time class registry among
// them) are set up before the object starts. The shutdown is registered as an
// exit handler of this library once the object has started: it then runs
// before the static objects of the library are destroyed, both when the host
// unloads the library and when the host exits without unloading it (the
// library's own destructor functions would run after them then).
//
//===----------------------------------------------------------------------===//

#include "dll/KelvanorDllApp.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

extern "C" {
// The C++ run time's exit-handler registration and this library's handle.
int __cxa_atexit(void (*handler)(void *), void *argument, void *dso);
extern void *__dso_handle;
}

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

void UnloadLibraryApp(void *);

__attribute__((constructor)) void LoadLibraryApp() {
  try {
    auto app = std::make_unique<CKelvanorDllApp>();
    app->InitInstance(LibraryPath());
    g_dllApp = app.release();
  } catch (...) {
    // Without an application object every export returns its failure value.
    g_dllApp = nullptr;
    return;
  }
  __cxa_atexit(&UnloadLibraryApp, nullptr, &__dso_handle);
}

void UnloadLibraryApp(void *) {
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
