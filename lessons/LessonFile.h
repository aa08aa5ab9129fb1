//===- LessonFile.h - The lesson file (kvl) ---------------------*- C++ -*-===//
//
// A lesson is stored on its own in a lesson file, plain or encrypted with a
// password. Layout (integers little-endian):
//
//   offset 0  4 bytes  tag: 0x5AA5A55A (5A A5 A5 5A) plain,
//                           0xA55A5AA5 (A5 5A 5A A5) encrypted
//   offset 4  rest     plain: the lesson record (CLesson::Serialize)
//                      encrypted: the chunk stream of CFileEx with CEncryption,
//                      whose decrypted content is the 32-bit check word
//                      followed by the lesson record
//
// Older files have no tag: the lesson record starts at offset 0. A file whose
// first four bytes are neither tag is read as such a file.
//
// The password key is process-wide (CEncryption): lesson and net files must
// not be read or written on two threads at once. Passwords are never logged
// or shown.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CArchive;
class CLesson;

/// Tag of a plain lesson file.
inline constexpr uint32_t kLessonFileTagPlain = 0x5AA5A55Au;
/// Tag of an encrypted lesson file.
inline constexpr uint32_t kLessonFileTagEncrypted = 0xA55A5AA5u;
/// The first four decrypted bytes of an encrypted lesson file; a reader that
/// finds another value has the wrong password.
inline constexpr uint32_t kLessonFileCheckWord = 0x4C564B31u;

/// The type list entry of the lesson file choosers.
inline constexpr char kLessonFileFilterText[] = "Kelvanor Lessons (*.kvl)";
inline constexpr char kLessonFileFilterPattern[] = "*.kvl";
/// Default extension of lesson files.
inline constexpr char kLessonFileExtension[] = "kvl";

/// How reading a lesson file ended.
enum class ELessonFileResult {
  ok,            ///< the lesson was read
  cannotOpen,    ///< the file could not be opened
  refused,       ///< encrypted, and no password was given (the question cancelled)
  wrongPassword, ///< encrypted, and no password given or at hand opens it
  damaged,       ///< the content is not a valid lesson file
};

/// What is known of why reading the lesson file \p path ended with
/// \p result (not ok), as a sentence for a message: why it cannot be opened,
/// the password, or what its first bytes tell: empty, damaged (a lesson
/// file's tag), or not a lesson file.
std::string DescribeLessonFileFailure(ELessonFileResult result, const std::string &path);

/// Why \p path cannot be opened for reading, in the words of
/// CFileException::GetReason ("file not found (No such file or
/// directory)"); "" when it can be opened.
std::string DescribeReadOpenFailure(const std::string &path);

/// Writes the file header of \p lesson to the storing archive \p ar, whose
/// file must be a CFileEx for an encrypted lesson. Encrypted: keys the
/// process-wide CEncryption with the lesson's password, writes the encrypted
/// tag, flushes, switches the filter on and writes the check word. Plain:
/// switches the filter off and writes the plain tag.
/// \returns false when the password is refused (longer than 32 characters;
/// the message box "Invalid password specified!" has been shown) or the
/// archive's file cannot filter.
/// \throws CFileException, CArchiveException when writing fails.
bool WriteLessonFileHeader(CArchive &ar, const CLesson &lesson);

/// Reads the file header from the loading archive \p ar (over a CFileEx) and
/// leaves the archive at the start of the lesson record. Stores the file's
/// encryption state (encrypted flag and password) in \p lesson. For an
/// encrypted file it tries the default password first, then asks the user
/// once (IUiService::InputPassword); a ticked "Set as default" makes the
/// entered password the default password.
/// \returns false when the password dialog was cancelled (\p lesson
/// unchanged) or the password was wrong (the message box "Incorrect password
/// for this file!" has been shown).
/// \throws CFileException, CArchiveException for a file too short for a tag.
bool ReadLessonFileHeader(CArchive &ar, CLesson &lesson);

/// Reads the file header as ReadLessonFileHeader does, but never asks and
/// shows nothing: an encrypted file is tried with the default password (when
/// one is set), then with \p ownPassword (when it is not empty); the first
/// that opens it becomes \p lesson's password.
/// \returns false, \p lesson's encryption state unchanged, when neither opens
/// it.
/// \throws CFileException, CArchiveException for a file too short for a tag.
bool ReadLessonFileHeaderWithoutAsking(CArchive &ar, CLesson &lesson,
                                       const std::string &ownPassword);

/// One password attempt: rereads the tag and, for an encrypted file, keys
/// the process-wide CEncryption with \p password and compares the first
/// decrypted word with the check word. On success the archive stands at the
/// start of the lesson record. A file that is not encrypted makes \p lesson
/// not encrypted (rewinding the archive) and gives false.
/// \returns whether the password opens the file.
bool TryLessonPassword(CArchive &ar, CLesson &lesson, const std::string &password);

/// Saves \p lesson to \p path with a safe save: a temporary file beside the
/// target replaces it only when everything was written; on any failure the
/// previous file stays as it was. The record goes from the lesson to the
/// file as it is written, without a copy in memory. Encrypted with the
/// lesson's password when the lesson is encrypted. On failure \p failure
/// (when given) receives the reason ("disk full (No space left on
/// device)"). \p written (when given) is told each run of bytes written,
/// on the writing thread.
/// \returns whether the file was written.
bool WriteLessonFile(const std::string &path, CLesson &lesson, std::string *failure = nullptr,
                     const std::function<void(size_t bytes)> &written = {});

/// Reads the lesson file \p path into \p lesson, which receives the record
/// and the file's encryption state. Callers pass a fresh lesson (with the
/// out-data setting that an older record should keep) and take its contents
/// over only on success. Shows the header's messages only. A cancelled
/// password question gives refused, a wrong password wrongPassword.
ELessonFileResult ReadLessonFile(const std::string &path, CLesson &lesson);

/// ReadLessonFile without any question or message box (scripts read lesson
/// files so): the header as ReadLessonFileHeaderWithoutAsking reads it with
/// \p ownPassword. An encrypted file that neither password opens gives
/// wrongPassword, or refused when there was none to try.
ELessonFileResult ReadLessonFileWithoutAsking(const std::string &path, CLesson &lesson,
                                              const std::string &ownPassword);
