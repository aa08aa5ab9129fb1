//===- LessonFile.cpp - The lesson file (kvl) -----------------------------===//

#include "lessons/LessonFile.h"

#include "lessons/Lesson.h"

#include "core/Encryption.h"
#include "core/FileEx.h"
#include "core/PasswordFile.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/UiService.h"

#include <optional>

namespace {

/// The archive's file as a CFileEx, or nullptr.
CFileEx *GetFileEx(CArchive &ar) { return dynamic_cast<CFileEx *>(ar.GetFile()); }

/// Switches the filter off, drops what the archive has buffered and moves
/// the file to its start.
void Rewind(CArchive &ar, CFileEx &file) {
  AttachEncryption(file);
  ar.Flush();
  file.SeekToBegin();
}

void SetPlain(CLesson &lesson) {
  lesson.SetEncrypted(false);
  lesson.SetPassword(std::string());
}

void ShowError(const char *text) { GetUiService().MessageBox(text, "Error", MB_OK | MB_ICONERROR); }

} // namespace

bool WriteLessonFileHeader(CArchive &ar, const CLesson &lesson) {
  CFileEx *file = GetFileEx(ar);
  if (!lesson.IsEncrypted()) {
    if (file)
      file->EnableFilter(false);
    ar << kLessonFileTagPlain;
    return true;
  }
  if (!file)
    return false;
  if (!CEncryption::GetInstance()->SetPassword(lesson.GetPassword())) {
    ShowError("Invalid password specified!");
    return false;
  }
  AttachEncryption(*file);
  file->EnableFilter(false);
  ar << kLessonFileTagEncrypted;
  ar.Flush();
  file->EnableFilter(true);
  ar << kLessonFileCheckWord;
  return true;
}

bool TryLessonPassword(CArchive &ar, CLesson &lesson, const std::string &password) {
  CFileEx *file = GetFileEx(ar);
  if (!file)
    return false;
  switch (TryFilePassword(ar, *file, kLessonFileTagEncrypted, kLessonFileCheckWord, password)) {
  case EPasswordAttempt::plain:
    SetPlain(lesson);
    return false;
  case EPasswordAttempt::fits:
    return true;
  case EPasswordAttempt::wrong:
    return false;
  }
  return false;
}

namespace {

/// One password for an encrypted file; when it opens it, \p lesson becomes
/// encrypted with it.
bool TryEncryptedPassword(CArchive &ar, CLesson &lesson, const std::string &password) {
  if (!TryLessonPassword(ar, lesson, password))
    return false;
  lesson.SetEncrypted(true);
  lesson.SetPassword(password);
  return true;
}

} // namespace

namespace {

/// How far the first steps of reading a header got.
enum class EHeaderStart {
  read,     ///< plain, untagged, or opened with the default password
  password, ///< encrypted, and the default password did not open it
};

/// The steps every header reader shares: the tag, a plain or untagged file,
/// the default password.
EHeaderStart StartLessonFileHeader(CArchive &ar, CLesson &lesson) {
  CFileEx *file = GetFileEx(ar);
  if (!file)
    throw CArchiveException(CArchiveException::genericException,
                            "lesson files are read through a filter file");
  Rewind(ar, *file);
  uint32_t tag = 0;
  ar >> tag;
  if (tag == kLessonFileTagPlain) {
    SetPlain(lesson);
    return EHeaderStart::read;
  }
  if (tag != kLessonFileTagEncrypted) {
    // An older file without a tag: the record starts at the first byte.
    ar.Flush();
    file->SeekToBegin();
    SetPlain(lesson);
    return EHeaderStart::read;
  }
  CEncryption *key = CEncryption::GetInstance();
  if (key->HasDefaultPassword() && TryEncryptedPassword(ar, lesson, key->GetDefaultPassword()))
    return EHeaderStart::read;
  return EHeaderStart::password;
}

/// Reads the lesson file \p path into \p lesson with \p readHeader.
template <class ReadHeader>
ELessonFileResult ReadLessonFileWith(const std::string &path, CLesson &lesson,
                                     ReadHeader &&readHeader) {
  CFileEx file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
    return ELessonFileResult::cannotOpen;
  CArchive ar(&file, CArchive::load);
  try {
    if (!readHeader(ar, lesson)) {
      ar.Abort();
      file.Abort();
      return ELessonFileResult::refused;
    }
    lesson.Serialize(ar);
    ar.Close();
    file.Close();
    return ELessonFileResult::ok;
  } catch (const CException &) {
    ar.Abort();
    file.Abort();
    return ELessonFileResult::damaged;
  }
}

} // namespace

bool ReadLessonFileHeader(CArchive &ar, CLesson &lesson) {
  if (StartLessonFileHeader(ar, lesson) == EHeaderStart::read)
    return true;
  std::optional<SPasswordEntry> entry = GetUiService().InputPassword(EPasswordPurpose::openFile);
  if (!entry)
    return false;
  if (entry->setAsDefault)
    CEncryption::GetInstance()->SetDefaultPassword(entry->password);
  bool right;
  {
    CWaitCursor wait;
    right = TryEncryptedPassword(ar, lesson, entry->password);
  }
  if (!right)
    ShowError("Incorrect password for this file!");
  return right;
}

bool ReadLessonFileHeaderWithoutAsking(CArchive &ar, CLesson &lesson,
                                       const std::string &ownPassword) {
  if (StartLessonFileHeader(ar, lesson) == EHeaderStart::read)
    return true;
  return !ownPassword.empty() && TryEncryptedPassword(ar, lesson, ownPassword);
}

bool WriteLessonFile(const std::string &path, CLesson &lesson) {
  CFileEx file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite))
    return false;
  CArchive ar(&file, CArchive::store);
  try {
    if (!WriteLessonFileHeader(ar, lesson)) {
      ar.Abort();
      file.Abort();
      return false;
    }
    lesson.Serialize(ar);
    ar.Close();
    file.Close();
    return true;
  } catch (const CException &) {
    ar.Abort();
    file.Abort();
    return false;
  }
}

ELessonFileResult ReadLessonFile(const std::string &path, CLesson &lesson) {
  return ReadLessonFileWith(path, lesson, ReadLessonFileHeader);
}

ELessonFileResult ReadLessonFileWithoutAsking(const std::string &path, CLesson &lesson,
                                              const std::string &ownPassword) {
  return ReadLessonFileWith(path, lesson, [&ownPassword](CArchive &ar, CLesson &read) {
    return ReadLessonFileHeaderWithoutAsking(ar, read, ownPassword);
  });
}
