//===- KelvanorScriptDebuggerDoc.cpp - One script document ----------------===//

#include "debugger/shell/KelvanorScriptDebuggerDoc.h"

#include "debugger/shell/DebuggerConstants.h"
#include "platform/File.h"

#include <exception>
#include <utility>

bool CKelvanorScriptDebuggerDoc::OnNewDocument(int untitledNumber) {
  m_path.clear();
  m_title = std::string(g_newScriptName) + std::to_string(untitledNumber);
  m_text.clear();
  m_modified = false;
  return true;
}

bool CKelvanorScriptDebuggerDoc::OnOpenDocument(const std::string &path) {
  CFile file;
  if (!file.Open(path, CFile::modeRead))
    return false;
  std::string text;
  try {
    char buffer[65536];
    for (;;) {
      const size_t count = file.Read(buffer, sizeof(buffer));
      if (count == 0)
        break;
      text.append(buffer, count);
    }
  } catch (const std::exception &) {
    file.Abort();
    return false;
  }
  file.Abort();
  m_text = std::move(text);
  SetPathName(path);
  m_modified = false;
  return true;
}

bool CKelvanorScriptDebuggerDoc::OnSaveDocument(const std::string &path) {
  CMirrorFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite))
    return false;
  try {
    file.Write(m_text.data(), m_text.size());
    file.Close();
  } catch (const std::exception &) {
    file.Abort();
    return false;
  }
  SetPathName(path);
  m_modified = false;
  return true;
}

void CKelvanorScriptDebuggerDoc::SetText(std::string text) {
  m_text = std::move(text);
  m_modified = true;
}

void CKelvanorScriptDebuggerDoc::SetPathName(const std::string &path) {
  m_path = path;
  const size_t slash = path.find_last_of('/');
  m_title = slash == std::string::npos ? path : path.substr(slash + 1);
}
