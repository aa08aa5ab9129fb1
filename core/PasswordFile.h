//===- PasswordFile.h - Password attempts on encrypted files ----*- C++ -*-===//
//
// Net and lesson files share their encrypted form: a plain 32-bit marker,
// then everything behind it through the chunk filter of CFileEx keyed by the
// process-wide CEncryption, starting with a check word that proves the
// password. This is the one password attempt both readers make.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>

class CArchive;
class CFileEx;

/// How one password attempt on a file ended.
enum class EPasswordAttempt {
  plain, ///< the file is not encrypted; it was rewound to its start
  fits,  ///< the password opens it; the archive stands behind the check word
  wrong, ///< the password cannot key the cipher or does not fit
};

/// Binds the process-wide key to \p file as its chunk filter, switched off.
void AttachEncryption(CFileEx &file);

/// Rereads the marker of the loading archive \p ar over \p file. When it is
/// \p encryptedMarker, keys CEncryption with \p password, switches the
/// filter on and compares the first deciphered word with \p checkWord.
/// \throws CArchiveException, CFileException for a short or damaged file.
EPasswordAttempt TryFilePassword(CArchive &ar, CFileEx &file, uint32_t encryptedMarker,
                                 uint32_t checkWord, const std::string &password);
