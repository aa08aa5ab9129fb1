//===- AesCipher.cpp - AES-256 in CBC mode with PKCS#7 padding ------------===//

#include "core/AesCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <new>

namespace {
/// The initialisation vector: all zero, never changed.
constexpr uint8_t kZeroVector[CAesCipher::kBlockSize] = {};
} // namespace

CAesCipher::CAesCipher() = default;

CAesCipher::~CAesCipher() {
  // Freeing the context wipes the key schedule.
  EVP_CIPHER_CTX_free(m_context);
}

int CAesCipher::Init(int direction, const uint8_t *key) {
  m_valid = false;
  if (direction != encrypt && direction != decrypt)
    return unsupportedDirection;
  if (!key)
    return badKey;
  if (!m_context) {
    m_context = EVP_CIPHER_CTX_new();
    if (!m_context)
      throw std::bad_alloc();
  }
  const int enc = direction == encrypt ? 1 : 0;
  if (EVP_CipherInit_ex(m_context, EVP_aes_256_cbc(), nullptr, key,
                        kZeroVector, enc) != 1)
    return badKey;
  // Padding is added and checked here, not by the library.
  EVP_CIPHER_CTX_set_padding(m_context, 0);
  m_direction = direction;
  m_valid = true;
  return resultOk;
}

bool CAesCipher::RunChain(const uint8_t *input, int n, uint8_t *output) {
  // Restart from the zero vector, keeping the expanded key.
  if (EVP_CipherInit_ex(m_context, nullptr, nullptr, nullptr, kZeroVector,
                        -1) != 1)
    return false;
  int written = 0;
  if (EVP_CipherUpdate(m_context, output, &written, input, n) != 1)
    return false;
  return written == n;
}

int CAesCipher::PadEncrypt(const uint8_t *input, int n, uint8_t *output) {
  if (!m_valid || m_direction != encrypt)
    return notInitialized;
  if (!input || !output || n < 1 || n > INT_MAX - kBlockSize)
    return 0;
  const int whole = n / kBlockSize * kBlockSize;
  const int rest = n - whole;
  const int pad = kBlockSize - rest;

  // The input may be the output buffer: build the last block first.
  uint8_t last[kBlockSize];
  std::memcpy(last, input + whole, static_cast<size_t>(rest));
  std::memset(last + rest, pad, static_cast<size_t>(pad));

  bool ok = RunChain(input, whole, output);
  int written = 0;
  ok = ok && EVP_CipherUpdate(m_context, output + whole, &written, last,
                              kBlockSize) == 1 &&
       written == kBlockSize;
  OPENSSL_cleanse(last, sizeof(last));
  if (!ok)
    return notInitialized;
  return whole + kBlockSize;
}

int CAesCipher::PadDecrypt(const uint8_t *input, int n, uint8_t *output) {
  if (!m_valid)
    return notInitialized;
  if (m_direction != decrypt)
    return badDirection;
  if (!input || !output || n <= 0)
    return 0;
  if (n % kBlockSize != 0)
    return corruptedData;
  if (!RunChain(input, n, output))
    return notInitialized;

  const int pad = output[n - 1];
  if (pad < 1 || pad > kBlockSize)
    return corruptedData;
  for (int i = n - pad; i < n; ++i)
    if (output[i] != pad)
      return corruptedData;
  return n - pad;
}

int CAesCipher::EncryptBlock(const uint8_t *input, uint8_t *output) {
  if (!m_valid || m_direction != encrypt)
    return notInitialized;
  if (!input || !output)
    return 0;
  // One block chained from the zero vector is the plain block cipher.
  return RunChain(input, kBlockSize, output) ? kBlockSize : notInitialized;
}

int CAesCipher::DecryptBlock(const uint8_t *input, uint8_t *output) {
  if (!m_valid)
    return notInitialized;
  if (m_direction != decrypt)
    return badDirection;
  if (!input || !output)
    return 0;
  return RunChain(input, kBlockSize, output) ? kBlockSize : notInitialized;
}
