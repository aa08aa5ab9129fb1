//===- PasswordFile.cpp - Password attempts on encrypted files ------------===//

#include "core/PasswordFile.h"

#include "core/Encryption.h"
#include "core/FileEx.h"
#include "platform/Archive.h"

// Tries a password by deciphering one check word. The filter starts switched off because the
// marker in front is stored plain, and it goes on once the marker matches and the key is set.
void AttachEncryption(CFileEx &file) {
  CEncryption *key = CEncryption::GetInstance();
  file.SetChunkFilter(&CEncryption::EncryptChunk, key, &CEncryption::DecryptChunk, key);
  file.EnableFilter(false);
}

EPasswordAttempt TryFilePassword(CArchive &ar, CFileEx &file, uint32_t encryptedMarker,
                                 uint32_t checkWord, const std::string &password) {
  AttachEncryption(file);
  ar.Flush();
  file.SeekToBegin();
  uint32_t marker = 0;
  ar >> marker;
  if (marker != encryptedMarker) {
    ar.Flush();
    file.SeekToBegin();
    return EPasswordAttempt::plain;
  }
  // On failure the filter is still off and the archive stands behind the marker, so a further
  // attempt has to rewind, as this function does at its start.
  if (!CEncryption::GetInstance()->SetPassword(password))
    return EPasswordAttempt::wrong;
  file.EnableFilter(true);
  ar.Flush(); // no byte read before the switch may be used after it
  uint32_t check = 0;
  if (ar.Read(&check, sizeof check) != sizeof check)
    return EPasswordAttempt::wrong;
  return check == checkWord ? EPasswordAttempt::fits : EPasswordAttempt::wrong;
}
