//===- KelvanorScriptDebuggerDoc.cpp - One script document ----------------===//

#include "debugger/shell/KelvanorScriptDebuggerDoc.h"

#include "debugger/shell/DebuggerConstants.h"
#include "platform/File.h"

#include <exception>
#include <utility>

// Holds one script as a path, a title, raw bytes and a modified flag, and moves the bytes between
// memory and disk. Opening and saving change the document only after the file work has succeeded,
// and both then go through SetPathName, which keeps path and title in step. WriteScript is static
// and touches no member, so it can run on another thread; its caller records the success
// afterwards with SavedAs.
bool CKelvanorScriptDebuggerDoc::OnNewDocument(int untitledNumber) {
  m_path.clear();
  m_title = std::string(g_newScriptName) + std::to_string(untitledNumber);
  m_text.clear();
  m_modified = false;
  return true;
}

namespace {

/// Stores \p reason in \p failure when one is asked for; false.
bool Fail(std::string *failure, const std::string &reason) {
  if (failure)
    *failure = reason;
  return false;
}

} // namespace

bool CKelvanorScriptDebuggerDoc::OnOpenDocument(const std::string &path, std::string *failure) {
  CFile file;
  CFileException openError(CFileException::none, path);
  if (!file.Open(path, CFile::modeRead, &openError))
    return Fail(failure, openError.GetReason());
  // The bytes collect in a local string, so a read that fails halfway leaves m_text, the path and
  // the modified flag as they were.
  std::string text;
  try {
    char buffer[65536];
    for (;;) {
      const size_t count = file.Read(buffer, sizeof(buffer));
      if (count == 0)
        break;
      text.append(buffer, count);
    }
  } catch (const CFileException &error) {
    file.Abort();
    return Fail(failure, error.GetReason());
  } catch (const std::exception &error) {
    file.Abort();
    return Fail(failure, error.what());
  }
  file.Abort();
  m_text = std::move(text);
  SetPathName(path);
  m_modified = false;
  return true;
}

bool CKelvanorScriptDebuggerDoc::OnSaveDocument(const std::string &path, std::string *failure) {
  if (!WriteScript(path, m_text, failure))
    return false;
  SetPathName(path);
  m_modified = false;
  return true;
}

bool CKelvanorScriptDebuggerDoc::WriteScript(const std::string &path, std::string_view text,
                                             std::string *failure) {
  CMirrorFile file;
  CFileException openError(CFileException::none, path);
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &openError))
    return Fail(failure, openError.GetReason());
  try {
    file.Write(text.data(), text.size());
    // Close stays inside the try because finishing the file can fail as well: the save counts as
    // done only once it has returned.
    file.Close();
  } catch (const CFileException &error) {
    file.Abort();
    return Fail(failure, error.GetReason());
  } catch (const std::exception &error) {
    file.Abort();
    return Fail(failure, error.what());
  }
  return true;
}

void CKelvanorScriptDebuggerDoc::SavedAs(const std::string &path) {
  SetPathName(path);
  m_modified = false;
}

void CKelvanorScriptDebuggerDoc::SetText(std::string text) {
  m_text = std::move(text);
  m_modified = true;
}

void CKelvanorScriptDebuggerDoc::SetPathName(const std::string &path) {
  m_path = path;
  // "/home/a/run.as" gives the title "run.as"; a path without a slash is its own title.
  const size_t slash = path.find_last_of('/');
  m_title = slash == std::string::npos ? path : path.substr(slash + 1);
}
