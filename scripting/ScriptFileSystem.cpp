//===- ScriptFileSystem.cpp - The library's filesystem type, copy bounded -===//

#include "scripting/ScriptFileSystem.h"

#include "platform/File.h"
#include "scripting/ScriptRegistrar.h"

#include <angelscript/scriptfilesystem.h>

#include <sys/stat.h>

#include <cassert>

using namespace AngelScript;

// The declaration has to stand in the library's own namespace, which these macros open and close;
// elsewhere it would name a different function and fail to link.
BEGIN_AS_NAMESPACE
// The add-on's factory of the type, which its header does not declare.
CScriptFileSystem *ScriptFileSystem_Factory();
END_AS_NAMESPACE

namespace {

/// Bytes copied per step.
constexpr size_t kCopyStep = 64 * 1024;

/// \p path as the library takes it: absolute, or relative to \p currentPath.
std::string ResolvePath(const std::string &currentPath, const std::string &path) {
  // The checks made on the result are only worth something if it names the file the library will
  // use. With the current path "/home/u", "data/x.txt" becomes "/home/u/data/x.txt", while
  // "/tmp/x" and any path with a ':' in it stay as they are.
  const bool absolute = path.starts_with('/') || path.starts_with('\\') ||
                        path.find(':') != std::string::npos;
  return absolute ? path : currentPath + "/" + path;
}

/// Whether \p first and \p second name one file (links followed).
bool IsSameFile(const std::string &first, const std::string &second) {
  struct stat a {};
  struct stat b {};
  // Device and inode are compared together, as an inode number is unique only within one file
  // system. If either stat fails the answer is false, which lets a copy to a target that does not
  // exist yet go ahead.
  return ::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The object comes last in this and the next two functions, as asCALL_CDECL_OBJLAST passes it.
int CopyFileMethod(const std::string &source, const std::string &target,
                   CScriptFileSystem *fileSystem) {
  return CopyRegularScriptFile(fileSystem->GetCurrentPath(), source, target);
}

int MoveMethod(const std::string &source, const std::string &target,
               CScriptFileSystem *fileSystem) {
  const std::string current = fileSystem->GetCurrentPath();
  // The target is checked too, because a rename replaces what stands there. Only the checks use
  // resolved paths; Move gets the script's own texts and resolves them itself.
  if (IsSpecialFile(ResolvePath(current, source)) || IsSpecialFile(ResolvePath(current, target)))
    return -1;
  return fileSystem->Move(source, target);
}

int DeleteFileMethod(const std::string &path, CScriptFileSystem *fileSystem) {
  if (IsSpecialFile(ResolvePath(fileSystem->GetCurrentPath(), path)))
    return -1;
  return fileSystem->DeleteFile(path);
}

} // namespace

int CopyRegularScriptFile(const std::string &currentPath, const std::string &source,
                          const std::string &target) {
  const std::string sourcePath = ResolvePath(currentPath, source);
  const std::string targetPath = ResolvePath(currentPath, target);
  // A copy onto the source itself (by another name, a link or a path through
  // "." or "..") would empty it when the target is opened.
  if (IsSameFile(sourcePath, targetPath))
    return -1;
  CFile in;
  CFile out;
  // The source is opened first, so when that fails the target is neither created nor emptied.
  if (!in.Open(sourcePath, CFile::modeRead) ||
      !out.Open(targetPath, CFile::modeCreate | CFile::modeWrite))
    return -1;
  try {
    std::string buffer(kCopyStep, '\0');
    // Only the bytes just read are written, as the last step is usually short: 150000 bytes go
    // over as 65536, 65536 and 18928. A read of 0 bytes ends the loop, so an empty source gives an
    // empty target.
    for (size_t got; (got = in.Read(buffer.data(), buffer.size())) > 0;)
      out.Write(buffer.data(), got);
    // Closing inside the try block turns a failure that shows only at the final flush into -1
    // instead of a reported success.
    out.Close();
  } catch (const CException &) {
    return -1;
  }
  return 0;
}

void RegisterScriptFileSystemType(asIScriptEngine *engine) {
  // The calling conventions used below, asCALL_CDECL and asCALL_THISCALL, cannot be registered in
  // a library without native calls.
  if (!CScriptRegistrar::HasNativeCalls()) {
    RegisterScriptFileSystem(engine);
    return;
  }
  // The library's declarations, in its order.
  using F = CScriptFileSystem;
  // The type comes first because behaviours and methods can only be added to a known type. In a
  // build without asserts r is assigned but never read, hence the attribute.
  [[maybe_unused]] int r = engine->RegisterObjectType("filesystem", 0, asOBJ_REF);
  assert(r >= 0);
  r = engine->RegisterObjectBehaviour("filesystem", asBEHAVE_FACTORY, "filesystem @f()",
                                      asFUNCTION(ScriptFileSystem_Factory), asCALL_CDECL);
  assert(r >= 0);
  // Scripts hold the object by handle, so the engine needs these two behaviours to count its
  // references.
  r = engine->RegisterObjectBehaviour("filesystem", asBEHAVE_ADDREF, "void f()",
                                      asMETHOD(F, AddRef), asCALL_THISCALL);
  assert(r >= 0);
  r = engine->RegisterObjectBehaviour("filesystem", asBEHAVE_RELEASE, "void f()",
                                      asMETHOD(F, Release), asCALL_THISCALL);
  assert(r >= 0);
  // Each entry pairs a script declaration with a type-erased method pointer; a mismatch between
  // them is not caught by the compiler.
  struct SMethod {
    const char *declaration;
    asSFuncPtr function;
  };
  const SMethod methods[] = {
      {"bool changeCurrentPath(const string &in)", asMETHOD(F, ChangeCurrentPath)},
      {"string getCurrentPath() const", asMETHOD(F, GetCurrentPath)},
      {"array<string> @getDirs() const", asMETHOD(F, GetDirs)},
      {"array<string> @getFiles() const", asMETHOD(F, GetFiles)},
      {"bool isDir(const string &in) const", asMETHOD(F, IsDir)},
      {"bool isLink(const string &in) const", asMETHOD(F, IsLink)},
      {"int64 getSize(const string &in) const", asMETHOD(F, GetSize)},
      {"int makeDir(const string &in)", asMETHOD(F, MakeDir)},
      {"int removeDir(const string &in)", asMETHOD(F, RemoveDir)},
  };
  for (const SMethod &method : methods) {
    r = engine->RegisterObjectMethod("filesystem", method.declaration, method.function,
                                     asCALL_THISCALL);
    assert(r >= 0);
  }
  r = engine->RegisterObjectMethod("filesystem", "int deleteFile(const string &in)",
                                   asFUNCTION(DeleteFileMethod), asCALL_CDECL_OBJLAST);
  assert(r >= 0);
  r = engine->RegisterObjectMethod("filesystem", "int copyFile(const string &in, const string &in)",
                                   asFUNCTION(CopyFileMethod), asCALL_CDECL_OBJLAST);
  assert(r >= 0);
  r = engine->RegisterObjectMethod("filesystem", "int move(const string &in, const string &in)",
                                   asFUNCTION(MoveMethod), asCALL_CDECL_OBJLAST);
  assert(r >= 0);
  const SMethod later[] = {
      {"datetime getCreateDateTime(const string &in) const", asMETHOD(F, GetCreateDateTime)},
      {"datetime getModifyDateTime(const string &in) const", asMETHOD(F, GetModifyDateTime)},
  };
  for (const SMethod &method : later) {
    r = engine->RegisterObjectMethod("filesystem", method.declaration, method.function,
                                     asCALL_THISCALL);
    assert(r >= 0);
  }
}
