//===- KelvanorScriptDebuggerDoc.h - One script document --------*- C++ -*-===//
//
// CKelvanorScriptDebuggerDoc is one script of the debugger program: its path
// (empty while it has never been saved), its title and its bytes as last
// read or set (once it is shown, its editor holds the text, which is written
// from there). Scripts are read and written as raw bytes: whatever the file
// holds comes back unchanged on saving, and saving is safe (the old file
// stays until the new one is complete).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <string_view>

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
  /// Writes \p text to \p path as OnSaveDocument does, touching no
  /// document: a big script is written on another thread while the window
  /// goes on painting.
  static bool WriteScript(const std::string &path, std::string_view text,
                          std::string *failure = nullptr);
  /// The script's text (its editor's, see the file comment) has been
  /// written to \p path by WriteScript: \p path becomes the script's path
  /// and it is no longer modified.
  void SavedAs(const std::string &path);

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
