//===- KelvanorScriptDebuggerDoc.h - One script document --------*- C++ -*-===//
//
// CKelvanorScriptDebuggerDoc is one script of the debugger program: its path
// (empty while it has never been saved), its title and its bytes as last
// read or written (while it is shown, its editor holds the text, which the
// window hands over before saving). Scripts are read and written as raw
// bytes: whatever the file holds comes back unchanged on saving, and saving
// is safe (the old file stays until the new one is complete).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

/// One script document (see the file comment).
class CKelvanorScriptDebuggerDoc {
public:
  /// A new, empty script titled "Kelvanor Script" and the number \p untitledNumber.
  bool OnNewDocument(int untitledNumber);
  /// Reads the script \p path. False, leaving the document as it was, when
  /// the file cannot be read; \p failure (may be null) then says why ("not
  /// a regular file (a FIFO, a device or a socket)").
  bool OnOpenDocument(const std::string &path, std::string *failure = nullptr);
  /// Writes the script to \p path; on success that becomes its path and it
  /// is no longer modified. False, leaving the old file, on failure;
  /// \p failure (may be null) then says why.
  bool OnSaveDocument(const std::string &path, std::string *failure = nullptr);

  const std::string &GetPathName() const { return m_path; }
  /// The file name of the path, or the new-file name.
  const std::string &GetTitle() const { return m_title; }
  /// The script's bytes.
  const std::string &GetText() const { return m_text; }
  void SetText(std::string text);
  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }

private:
  void SetPathName(const std::string &path);

  std::string m_path;
  std::string m_title;
  std::string m_text;
  bool m_modified = false;
};
