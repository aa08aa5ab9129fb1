//===- Encryption.h - The process-wide password key -------------*- C++ -*-===//
//
// CEncryption holds the password key with which encrypted net and lesson files
// are written and read (one AES-256 cipher for each direction) and the user's
// default password for this session. There is one object for the process:
// whichever file was keyed last determines the key of every filtered read and
// write that follows. Its chunk callbacks are the filter that CFileEx runs
// file chunks through.
//
// The key and the default password are guarded by a lock, so keying and
// chunk calls on two threads never corrupt the ciphers; they still share one
// key, so encrypted files must not be read or written on two threads at once.
// Passwords are never logged or shown.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/AesCipher.h"
#include "platform/Object.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

/// The process-wide password key and default password.
class CEncryption : public CObject {
public:
  /// The longest password accepted, in 8-bit characters (bytes): the key's
  /// size, and the limit of the password dialog (bytes of the UTF-8 text).
  static constexpr size_t kMaxPasswordLength = 32;
  /// The longest password that the programming interfaces (the script
  /// functions and the library's exports) take, in bytes of the UTF-8 text:
  /// one byte short of the key. A file encrypted with a password of 32 bytes
  /// from the dialog opens with the dialog only.
  static constexpr size_t kMaxApiPasswordLength = 31;

  /// Whether a script function or a library export takes \p password: 1 to
  /// kMaxApiPasswordLength bytes.
  static bool IsValidApiPassword(const std::string &password) {
    return !password.empty() && password.size() <= kMaxApiPasswordLength;
  }

  /// Creates an object whose ciphers are not yet keyed and which has no
  /// default password. The program uses the process-wide one (GetInstance).
  CEncryption();
  /// Frees both ciphers and wipes the default password.
  ~CEncryption() override;
  CEncryption(const CEncryption &) = delete;
  CEncryption &operator=(const CEncryption &) = delete;

  /// Returns the process-wide object, creating it on first use (safe when two
  /// threads ask at once). It lives until the program ends.
  static CEncryption *GetInstance();

  /// Keys both ciphers from \p password: its bytes, as stored, are copied into
  /// the start of a 32-byte key of zeros (no hashing; the empty password gives
  /// the all-zero key, and trailing zero bytes change nothing).
  /// \returns true when the password has at most 32 bytes and both ciphers are
  /// keyed; false for a longer password, in which case both ciphers keep their
  /// previous key (false also when the cipher library fails to key them).
  bool SetPassword(const std::string &password);

  /// Chunk filter for writing: encrypts \p length bytes of \p input into
  /// \p output (room for 16 * (length / 16 + 1) bytes) with the encrypt
  /// cipher of the CEncryption given as \p context.
  /// \returns -1 when \p context is null, else CAesCipher::PadEncrypt's result
  /// (the cipher length, 0 for no input, -5 when not keyed).
  static int EncryptChunk(const uint8_t *input, int length, uint8_t *output,
                          void *context);

  /// Chunk filter for reading: decrypts \p length bytes of \p input into
  /// \p output (room for \p length bytes) with the decrypt cipher of the
  /// CEncryption given as \p context.
  /// \returns -1 when \p context is null, else CAesCipher::PadDecrypt's result
  /// (the plain length, 0 for no input, -5/-6 when not keyed for decryption,
  /// -7 for a bad length or padding).
  static int DecryptChunk(const uint8_t *input, int length, uint8_t *output,
                          void *context);

  /// Stores \p password as the default password for this session and sets the
  /// has-default-password flag. It is kept in memory only.
  void SetDefaultPassword(const std::string &password);

  /// Wipes and empties the default password and clears the flag.
  void RemoveDefaultPassword();

  /// Returns whether a default password has been set (and not removed).
  bool HasDefaultPassword() const;

  /// Returns the default password (empty when none is set).
  std::string GetDefaultPassword() const;

private:
  mutable std::mutex m_lock; ///< Guards everything below.
  CAesCipher m_encrypt;      ///< Keyed for encryption.
  CAesCipher m_decrypt;      ///< Keyed for decryption with the same key.
  bool m_hasDefaultPassword = false;
  std::string m_defaultPassword;
};
