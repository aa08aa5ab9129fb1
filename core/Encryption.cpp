//===- Encryption.cpp - The process-wide password key ---------------------===//

#include "core/Encryption.h"

#include <openssl/crypto.h>

#include <cstring>

namespace {
/// Overwrites the characters of \p text before it is emptied.
void WipeString(std::string &text) {
  // The characters are overwritten while the string still has its length, because clear() sets the
  // length to zero but need not touch the buffer. OPENSSL_cleanse is used since a compiler may
  // drop a plain memset whose result is not read again.
  if (!text.empty())
    OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}
} // namespace

CEncryption::CEncryption() = default;

CEncryption::~CEncryption() { WipeString(m_defaultPassword); }

CEncryption *CEncryption::GetInstance() {
  // A function-local static is created exactly once, even when two threads
  // arrive here together.
  static CEncryption instance;
  return &instance;
}

bool CEncryption::SetPassword(const std::string &password) {
  // Tested before the copy, which would otherwise run past the end of the key array, and before
  // either cipher is touched.
  if (password.size() > kMaxPasswordLength)
    return false;
  uint8_t key[CAesCipher::kKeySize] = {};
  std::memcpy(key, password.data(), password.size());

  // One lock spans both Init calls, so no chunk call can run between them and find the two ciphers
  // on different keys.
  std::lock_guard<std::mutex> guard(m_lock);
  bool keyed = m_encrypt.Init(CAesCipher::encrypt, key) == CAesCipher::resultOk;
  if (keyed)
    keyed = m_decrypt.Init(CAesCipher::decrypt, key) == CAesCipher::resultOk;
  // Reached on success and on failure alike, so the key copy does not stay on the stack.
  OPENSSL_cleanse(key, sizeof(key));
  return keyed;
}

int CEncryption::EncryptChunk(const uint8_t *input, int length,
                              uint8_t *output, void *context) {
  auto *self = static_cast<CEncryption *>(context);
  if (!self)
    return -1;
  std::lock_guard<std::mutex> guard(self->m_lock);
  return self->m_encrypt.PadEncrypt(input, length, output);
}

int CEncryption::DecryptChunk(const uint8_t *input, int length,
                              uint8_t *output, void *context) {
  auto *self = static_cast<CEncryption *>(context);
  if (!self)
    return -1;
  std::lock_guard<std::mutex> guard(self->m_lock);
  return self->m_decrypt.PadDecrypt(input, length, output);
}

void CEncryption::SetDefaultPassword(const std::string &password) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Wiped first, because the assignment may free the old buffer or leave the tail of a longer old
  // password in it.
  WipeString(m_defaultPassword);
  m_defaultPassword = password;
  m_hasDefaultPassword = true;
}

void CEncryption::RemoveDefaultPassword() {
  std::lock_guard<std::mutex> guard(m_lock);
  WipeString(m_defaultPassword);
  m_hasDefaultPassword = false;
}

bool CEncryption::HasDefaultPassword() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_hasDefaultPassword;
}

std::string CEncryption::GetDefaultPassword() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // The returned copy is made before the guard releases the lock.
  return m_defaultPassword;
}
