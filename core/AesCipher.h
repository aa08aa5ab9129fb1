//===- AesCipher.h - AES-256 in CBC mode with PKCS#7 padding ----*- C++ -*-===//
//
// CAesCipher encrypts or decrypts buffers with AES-256 (FIPS-197) in cipher
// block chaining mode from an all-zero initialisation vector, padded as
// PKCS#7. One object works in one direction, chosen when it is keyed. Every
// call starts again from the zero vector, so equal inputs give equal outputs.
// The block cipher and the chaining come from OpenSSL's libcrypto. An object
// is not safe for use by two threads at once.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>

struct evp_cipher_ctx_st;

/// An AES-256 CBC cipher for one direction, keyed with a 32-byte key.
class CAesCipher {
public:
  /// The direction a cipher is keyed for.
  enum EDirection { encrypt = 0, decrypt = 1 };

  /// Result codes (a non-negative result is a byte count or success).
  enum EResult {
    resultOk = 0,
    unsupportedDirection = -2, ///< Init: a direction other than 0 or 1.
    badKey = -4,               ///< Init: no key (or the key was refused).
    notInitialized = -5,       ///< Not keyed (or keyed for the other way).
    badDirection = -6,         ///< Decrypting with a cipher keyed to encrypt.
    corruptedData = -7,        ///< Length not a multiple of 16 or bad padding.
  };

  static constexpr int kBlockSize = 16; ///< Bytes in one AES block.
  static constexpr int kKeySize = 32;   ///< Bytes in an AES-256 key.
  static constexpr int kRounds = 14;    ///< Rounds of AES-256.

  /// Creates a cipher that is not yet keyed.
  CAesCipher();
  /// Wipes the key material.
  ~CAesCipher();
  CAesCipher(const CAesCipher &) = delete;
  CAesCipher &operator=(const CAesCipher &) = delete;

  /// Keys the cipher: CBC mode, the all-zero initialisation vector, 14
  /// rounds, the key schedule expanded from \p key (32 bytes) for
  /// \p direction (0 encrypt, 1 decrypt).
  /// \returns 0 and marks the cipher valid; -2 for another direction; -4 when
  /// \p key is null (or the cipher library refuses the key). A failed Init
  /// leaves the cipher not keyed.
  /// \throws std::bad_alloc when the cipher library cannot allocate its state.
  int Init(int direction, const uint8_t *key);

  /// Returns true when the cipher has been keyed successfully.
  bool IsValid() const { return m_valid; }

  /// Encrypts \p n bytes of \p input into \p output, which must hold
  /// 16 * (n / 16 + 1) bytes: whole blocks, then a last block of the n % 16
  /// remaining bytes followed by p = 16 - n % 16 bytes of value p.
  /// \returns the cipher length 16 * (n / 16 + 1); -5 when the cipher is not
  /// keyed for encryption; 0 when \p input or \p output is null or n < 1.
  int PadEncrypt(const uint8_t *input, int n, uint8_t *output);

  /// Decrypts \p n bytes of \p input into \p output, which must hold n bytes,
  /// and checks the padding: the last plain byte p must be 1..16 and the last
  /// p plain bytes must all equal p.
  /// \returns the plain length n - p; -5 when the cipher is not keyed; -6 when
  /// it is keyed for encryption; 0 when \p input or \p output is null or
  /// n <= 0; -7 when n is not a multiple of 16 or the padding is wrong.
  int PadDecrypt(const uint8_t *input, int n, uint8_t *output);

  /// The AES forward cipher on one 16-byte block (\p input and \p output may
  /// be the same block).
  /// \returns 16; -5 when the cipher is not keyed for encryption; 0 when a
  /// pointer is null.
  int EncryptBlock(const uint8_t *input, uint8_t *output);

  /// The AES inverse cipher on one 16-byte block (\p input and \p output may
  /// be the same block).
  /// \returns 16; -5 when the cipher is not keyed; -6 when it is keyed for
  /// encryption; 0 when a pointer is null.
  int DecryptBlock(const uint8_t *input, uint8_t *output);

private:
  /// Runs \p n bytes (a multiple of 16) through the chaining from the zero
  /// vector without padding. Returns false when the library fails.
  bool RunChain(const uint8_t *input, int n, uint8_t *output);

  evp_cipher_ctx_st *m_context = nullptr; ///< Key schedule and CBC state.
  int m_direction = encrypt;
  bool m_valid = false;
};
