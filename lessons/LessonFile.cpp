//===- LessonFile.cpp - The lesson file (kvl) -----------------------------===//

#include "lessons/LessonFile.h"

#include "lessons/Lesson.h"

#include "core/Encryption.h"
#include "core/FileEx.h"
#include "core/PasswordFile.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/UiService.h"

#include <new>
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

/// Whether the loading archive \p ar stands at the first byte of the plain
/// \p file: the lesson record of an older file, which has no tag.
bool IsAtOlderRecord(CArchive &ar, CFileEx &file) {
  if (file.IsFilterEnabled())
    return false;
  ar.Flush(); // hands back what was buffered
  return file.GetPosition() == 0;
}

/// Reads the lesson file \p path into \p lesson with \p readHeader, which
/// answers ok, refused or wrongPassword.
template <class ReadHeader>
ELessonFileResult ReadLessonFileWith(const std::string &path, CLesson &lesson,
                                     ReadHeader &&readHeader) {
  CFileEx file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
    return ELessonFileResult::cannotOpen;
  CArchive ar(&file, CArchive::load);
  try {
    if (const ELessonFileResult header = readHeader(ar, lesson);
        header != ELessonFileResult::ok) {
      ar.Abort();
      file.Abort();
      return header;
    }
    lesson.LoadRecord(ar, IsAtOlderRecord(ar, file));
    ar.Close();
    file.Close();
    return ELessonFileResult::ok;
  } catch (const CException &) {
    ar.Abort();
    file.Abort();
    return ELessonFileResult::damaged;
  }
}

/// ReadLessonFileHeader, telling a cancelled question (refused) from a
/// wrong password.
ELessonFileResult ReadHeaderAsking(CArchive &ar, CLesson &lesson) {
  if (StartLessonFileHeader(ar, lesson) == EHeaderStart::read)
    return ELessonFileResult::ok;
  std::optional<SPasswordEntry> entry = GetUiService().InputPassword(EPasswordPurpose::openFile);
  if (!entry)
    return ELessonFileResult::refused;
  if (entry->setAsDefault)
    CEncryption::GetInstance()->SetDefaultPassword(entry->password);
  bool right;
  {
    CWaitCursor wait;
    right = TryEncryptedPassword(ar, lesson, entry->password);
  }
  if (right)
    return ELessonFileResult::ok;
  ShowError("Incorrect password for this file!");
  return ELessonFileResult::wrongPassword;
}

/// ReadLessonFileHeaderWithoutAsking, telling a file for which no password
/// was at hand (refused) from one that the passwords tried do not open.
ELessonFileResult ReadHeaderWithoutAsking(CArchive &ar, CLesson &lesson,
                                          const std::string &ownPassword) {
  if (StartLessonFileHeader(ar, lesson) == EHeaderStart::read)
    return ELessonFileResult::ok;
  if (!ownPassword.empty() && TryEncryptedPassword(ar, lesson, ownPassword))
    return ELessonFileResult::ok;
  const bool tried = !ownPassword.empty() || CEncryption::GetInstance()->HasDefaultPassword();
  return tried ? ELessonFileResult::wrongPassword : ELessonFileResult::refused;
}

} // namespace

bool ReadLessonFileHeader(CArchive &ar, CLesson &lesson) {
  return ReadHeaderAsking(ar, lesson) == ELessonFileResult::ok;
}

bool ReadLessonFileHeaderWithoutAsking(CArchive &ar, CLesson &lesson,
                                       const std::string &ownPassword) {
  return ReadHeaderWithoutAsking(ar, lesson, ownPassword) == ELessonFileResult::ok;
}

namespace {

/// A lesson file that tells the bytes written as they go.
class CCountingFile : public CFileEx {
public:
  explicit CCountingFile(const std::function<void(size_t)> &written) : m_written(written) {}
  void Write(const void *data, size_t count) override {
    CFileEx::Write(data, count);
    if (m_written)
      m_written(count);
  }

private:
  const std::function<void(size_t)> &m_written;
};

} // namespace

bool WriteLessonFile(const std::string &path, CLesson &lesson, std::string *failure,
                     const std::function<void(size_t bytes)> &written) {
  auto fail = [failure](const std::string &reason) {
    if (failure)
      *failure = reason;
    return false;
  };
  CCountingFile file(written);
  CFileException error(CFileException::none, path);
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite, &error))
    return fail(error.GetReason());
  CArchive ar(&file, CArchive::store);
  try {
    if (!WriteLessonFileHeader(ar, lesson)) {
      ar.Abort();
      file.Abort();
      return fail("invalid password");
    }
    lesson.Serialize(ar);
    ar.Close();
    file.Close();
    return true;
  } catch (const CFileException &thrown) {
    ar.Abort();
    file.Abort();
    return fail(thrown.GetReason());
  } catch (const CException &thrown) {
    ar.Abort();
    file.Abort();
    return fail(thrown.what());
  } catch (const std::bad_alloc &) {
    ar.Abort();
    file.Abort();
    return fail("insufficient memory");
  }
}

ELessonFileResult ReadLessonFile(const std::string &path, CLesson &lesson) {
  return ReadLessonFileWith(path, lesson, ReadHeaderAsking);
}

ELessonFileResult ReadLessonFileWithoutAsking(const std::string &path, CLesson &lesson,
                                              const std::string &ownPassword) {
  return ReadLessonFileWith(path, lesson, [&ownPassword](CArchive &ar, CLesson &read) {
    return ReadHeaderWithoutAsking(ar, read, ownPassword);
  });
}

std::string DescribeReadOpenFailure(const std::string &path) {
  CFile file;
  CFileException error(CFileException::none, path);
  if (file.Open(path, CFile::modeRead | CFile::shareDenyNone, &error))
    return std::string();
  return error.GetReason();
}

namespace {

/// What the first bytes of the lesson file \p path, which could not be
/// read, tell of it.
std::string DescribeLessonFileDamage(const std::string &path) {
  CFile file;
  uint8_t bytes[4] = {};
  size_t count = 0;
  try {
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
      return "The file cannot be read.";
    count = file.Read(bytes, sizeof bytes);
  } catch (const CException &) {
    return "The file cannot be read.";
  }
  if (count == 0)
    return "The file is empty: it is not a lesson file.";
  const uint32_t tag = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                       uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  if (count == sizeof bytes && (tag == kLessonFileTagPlain || tag == kLessonFileTagEncrypted))
    return "The file is damaged.";
  return "The file is not a lesson file, or it is damaged.";
}

} // namespace

std::string DescribeLessonFileFailure(ELessonFileResult result, const std::string &path) {
  switch (result) {
  case ELessonFileResult::ok:
    return std::string();
  case ELessonFileResult::cannotOpen: {
    std::string reason = DescribeReadOpenFailure(path);
    return reason.empty() ? std::string("The file cannot be opened.") : reason;
  }
  case ELessonFileResult::refused:
    return "The file is encrypted, and no password was given.";
  case ELessonFileResult::wrongPassword:
    return "Incorrect password for this file!";
  case ELessonFileResult::damaged:
    break;
  }
  return DescribeLessonFileDamage(path);
}
