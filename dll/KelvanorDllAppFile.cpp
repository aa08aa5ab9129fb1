//===- KelvanorDllAppFile.cpp - Net files ---------------------------------===//

#include "dll/KelvanorDllApp.h"

#include "core/Encryption.h"
#include "document/io/NetFile.h"
#include "lessons/LessonEditor.h"

// Opens and saves the net of the selected entry, keeping the file name, encryption flag and
// password beside it so that a later save reuses them. LoadNet reads into a local object and
// replaces the entry's net only after a complete read. SaveNet hands the remembered name to
// SaveNetAs, which writes without changing that name.
int CKelvanorDllApp::LoadNet(const std::string &fileName) {
  CDllNet &entry = GetSelectedEntry();
  // The library never asks: an encrypted file opens only with the
  // file-open password.
  SNetFilePasswordSource source;
  source.tryDefault = CEncryption::GetInstance()->HasDefaultPassword();
  SNetFileContents contents;
  ENetFileResult result = ReadNetFile(fileName, source, contents);
  if (result == ENetFileResult::cannotOpen)
    return -1;
  // Skipped for a file that cannot be opened; any later failure still drops the lessons' sync.
  UnsyncAllLessons();
  if (result != ENetFileResult::ok)
    return -1;
  // Must precede ReplaceNet, while entry.Net() is still the old net.
  ForgetNet(entry.Net());
  entry.ReplaceNet(std::move(contents.net), contents.hasGrid ? &contents.grid : nullptr);
  entry.m_fileName = fileName;
  entry.m_encrypted = contents.encryption.encrypted;
  entry.m_password = contents.encryption.encrypted ? contents.encryption.password : std::string();
  return 0;
}

int CKelvanorDllApp::SaveNet() {
  const std::string fileName = GetSelectedEntry().m_fileName;
  if (fileName.empty())
    return -1;
  return SaveNetAs(fileName);
}

int CKelvanorDllApp::SaveNetAs(const std::string &fileName) {
  CDllNet &entry = GetSelectedEntry();
  SNetFileEncryption encryption{entry.m_encrypted, entry.m_password};
  return WriteNetFile(fileName, entry.Net(), entry.Grid(), encryption) == ENetFileResult::ok ? 0 : -1;
}
