//===- EncryptionTest.cpp - Tests of the AES cipher and the password key --===//

#include "core/AesCipher.h"
#include "core/Encryption.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using Block = std::array<uint8_t, 16>;
using Bytes = std::vector<uint8_t>;

// FIPS-197 appendix C.3: AES-256 known answer.
const std::array<uint8_t, 32> kFipsKey = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a,
    0x0b, 0x0c, 0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
    0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f};
const Block kFipsPlain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                          0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
const Block kFipsCipher = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                           0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};

// Copies the first 16 bytes for comparison with a block; the input must hold at least that many.
Block FirstBlock(const Bytes &bytes) {
  Block block{};
  std::copy_n(bytes.begin(), 16, block.begin());
  return block;
}

// Makes repeatable test data: 3, 10, 17 and so on, wrapping at 256, so index 36 gives 255 and
// index 37 gives 6. As 7 is odd, the values repeat only after 256 bytes, and neighbouring blocks
// differ.
Bytes Pattern(size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return bytes;
}

/// A pair of ciphers keyed with the FIPS key.
class AesCipherTest : public ::testing::Test {
protected:
  // Two objects are needed because each cipher is keyed for one direction and refuses the other
  // with an error code.
  void SetUp() override {
    ASSERT_EQ(m_encrypt.Init(CAesCipher::encrypt, kFipsKey.data()), 0);
    ASSERT_EQ(m_decrypt.Init(CAesCipher::decrypt, kFipsKey.data()), 0);
  }

  // Encrypts with padding and checks the returned length. The padding adds 1 to 16 bytes, so the
  // size is rounded down to whole blocks plus one more: 15 bytes give 16, while 16 and 20 both
  // give 32. Do not pass empty input, for which PadEncrypt returns 0 instead of 16.
  Bytes Encrypt(const Bytes &plain) {
    Bytes out(plain.size() / 16 * 16 + 16);
    const int n = m_encrypt.PadEncrypt(plain.data(),
                                       static_cast<int>(plain.size()),
                                       out.data());
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
  }

  CAesCipher m_encrypt;
  CAesCipher m_decrypt;
};

// The block functions work on a single block with neither chaining nor padding, so the standard's
// answer can be compared directly in both directions.
TEST_F(AesCipherTest, BlockFunctionsGiveTheKnownAnswer) {
  Block out{};
  ASSERT_EQ(m_encrypt.EncryptBlock(kFipsPlain.data(), out.data()), 16);
  EXPECT_EQ(out, kFipsCipher);
  Block back{};
  ASSERT_EQ(m_decrypt.DecryptBlock(out.data(), back.data()), 16);
  EXPECT_EQ(back, kFipsPlain);
}

TEST_F(AesCipherTest, FirstPaddedBlockIsTheKnownAnswerEveryTime) {
  const Bytes plain(kFipsPlain.begin(), kFipsPlain.end());
  // Every call starts from the zero vector, so the answer repeats.
  for (int i = 0; i < 2; ++i) {
    const Bytes cipher = Encrypt(plain);
    ASSERT_EQ(cipher.size(), 32u);
    // XOR with a zero vector changes nothing, so the first chained block equals the plain block
    // answer. Had the chaining value survived the first call, the second pass would differ here.
    EXPECT_EQ(FirstBlock(cipher), kFipsCipher);
  }
}

TEST_F(AesCipherTest, BlocksAreChainedAndPaddedAsPkcs7) {
  // 20 bytes: one whole block, then 4 bytes and 12 bytes of value 12.
  const Bytes plain = Pattern(20);
  const Bytes cipher = Encrypt(plain);
  ASSERT_EQ(cipher.size(), 32u);

  Block expected{};
  ASSERT_EQ(m_encrypt.EncryptBlock(plain.data(), expected.data()), 16);
  EXPECT_EQ(FirstBlock(cipher), expected);

  Block second{};
  // Rebuilds the input of the second block: the four remaining bytes, then the padding value 16 -
  // 4 = 12, each XORed with the first cipher block. The condition also keeps the index inside
  // plain, which ends at 19.
  for (int i = 0; i < 16; ++i)
    second[i] = static_cast<uint8_t>((i < 4 ? plain[16 + i] : 12) ^ cipher[i]);
  ASSERT_EQ(m_encrypt.EncryptBlock(second.data(), expected.data()), 16);
  EXPECT_EQ(Bytes(cipher.begin() + 16, cipher.end()),
            Bytes(expected.begin(), expected.end()));
}

TEST_F(AesCipherTest, WholeBlockInputEndsWithAFullPaddingBlock) {
  const Bytes cipher = Encrypt(Pattern(16));
  ASSERT_EQ(cipher.size(), 32u);
  Block last{};
  // DecryptBlock does not undo the chaining, so the loop XORs with the preceding cipher block to
  // get the padding bytes back.
  ASSERT_EQ(m_decrypt.DecryptBlock(cipher.data() + 16, last.data()), 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(last[i] ^ cipher[i], 16) << i;
}

TEST_F(AesCipherTest, RoundTripForManyLengths) {
  // The lengths lie on and around block borders: 15 bytes become 16, 16 become 32, 4095 become
  // 4096 and 4096 become 4112.
  for (size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 4095u, 4096u}) {
    const Bytes plain = Pattern(length);
    const Bytes cipher = Encrypt(plain);
    EXPECT_EQ(cipher.size(), 16 * (length / 16 + 1)) << length;
    // The buffer has room for all the cipher blocks; only after the returned length is known is it
    // cut to the data.
    Bytes back(cipher.size());
    ASSERT_EQ(m_decrypt.PadDecrypt(cipher.data(),
                                   static_cast<int>(cipher.size()),
                                   back.data()),
              static_cast<int>(length));
    back.resize(length);
    EXPECT_EQ(back, plain) << length;
  }
}

TEST(AesCipherInitTest, ReportsBadDirectionAndMissingKey) {
  CAesCipher cipher;
  EXPECT_FALSE(cipher.IsValid());
  // The key is good here, so the direction alone causes the refusal.
  EXPECT_EQ(cipher.Init(2, kFipsKey.data()), CAesCipher::unsupportedDirection);
  EXPECT_EQ(cipher.Init(-1, kFipsKey.data()), CAesCipher::unsupportedDirection);
  EXPECT_EQ(cipher.Init(CAesCipher::encrypt, nullptr), CAesCipher::badKey);
  EXPECT_FALSE(cipher.IsValid());
  ASSERT_EQ(cipher.Init(CAesCipher::encrypt, kFipsKey.data()), 0);
  EXPECT_TRUE(cipher.IsValid());
  // A failed re-key does not leave the old key usable.
  EXPECT_EQ(cipher.Init(CAesCipher::encrypt, nullptr), CAesCipher::badKey);
  EXPECT_FALSE(cipher.IsValid());
}

// Fixes the result codes callers have to tell apart: 0 for nothing to do, -5 and -6 for a cipher
// that cannot do the job, and -7 for data that cannot be decrypted.
TEST(AesCipherCodesTest, UnusableCiphersAndEmptyInputs) {
  const Bytes in = Pattern(32);
  Bytes out(48);
  CAesCipher none;
  EXPECT_EQ(none.PadEncrypt(in.data(), 16, out.data()), -5);
  EXPECT_EQ(none.PadDecrypt(in.data(), 16, out.data()), -5);
  EXPECT_EQ(none.EncryptBlock(in.data(), out.data()), -5);
  EXPECT_EQ(none.DecryptBlock(in.data(), out.data()), -5);

  CAesCipher enc;
  CAesCipher dec;
  ASSERT_EQ(enc.Init(CAesCipher::encrypt, kFipsKey.data()), 0);
  ASSERT_EQ(dec.Init(CAesCipher::decrypt, kFipsKey.data()), 0);
  EXPECT_EQ(dec.PadEncrypt(in.data(), 16, out.data()), -5);
  // The codes are not symmetric. Decrypting with an encryption cipher gives -6, while encrypting
  // with a decryption cipher gives -5, the same as having no key at all.
  EXPECT_EQ(enc.PadDecrypt(in.data(), 16, out.data()), -6);
  EXPECT_EQ(dec.EncryptBlock(in.data(), out.data()), -5);
  EXPECT_EQ(enc.DecryptBlock(in.data(), out.data()), -6);

  // A zero or negative length and a null input count as nothing to do, not as errors, so a result
  // of 0 does not tell them apart.
  EXPECT_EQ(enc.PadEncrypt(in.data(), 0, out.data()), 0);
  EXPECT_EQ(enc.PadEncrypt(in.data(), -3, out.data()), 0);
  EXPECT_EQ(enc.PadEncrypt(nullptr, 16, out.data()), 0);
  EXPECT_EQ(dec.PadDecrypt(in.data(), 0, out.data()), 0);
  EXPECT_EQ(dec.PadDecrypt(nullptr, 16, out.data()), 0);
  // Cipher text is made of whole 16-byte blocks, so one byte too few or too many is refused.
  EXPECT_EQ(dec.PadDecrypt(in.data(), 15, out.data()), -7);
  EXPECT_EQ(dec.PadDecrypt(in.data(), 17, out.data()), -7);
}

// A single block whose plain text ends as given, run through PadDecrypt.
struct PaddingCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char *name;
  uint8_t last;         // final plain byte
  uint8_t beforeLast;   // the byte before it
  int expected;         // PadDecrypt's result
};

class PaddingCheckTest : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(PaddingCheckTest, LastBytesDecideTheResult) {
  const PaddingCase &c = GetParam();
  CAesCipher enc;
  CAesCipher dec;
  ASSERT_EQ(enc.Init(CAesCipher::encrypt, kFipsKey.data()), 0);
  ASSERT_EQ(dec.Init(CAesCipher::decrypt, kFipsKey.data()), 0);
  Block plain{};
  // Every byte gets the second value before the last one is replaced, so {2, 2} ends in two
  // matching bytes while {2, 3} ends in 3, 2.
  plain.fill(c.beforeLast);
  plain[15] = c.last;
  Block cipher{};
  // The raw block function adds no padding of its own. As the chaining starts from zero,
  // PadDecrypt sees exactly this plain text.
  ASSERT_EQ(enc.EncryptBlock(plain.data(), cipher.data()), 16);
  Block out{};
  EXPECT_EQ(dec.PadDecrypt(cipher.data(), 16, out.data()), c.expected);
}

// Valid padding gives 16 minus the last byte: 1 gives 15 and 16 gives 0. With a last byte of 1 the
// byte before it is data, so the 9 does no harm. A last byte of 0 or above 16, or padding bytes
// that disagree, give -7.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaddingCheckTest,
    ::testing::Values(PaddingCase{"One", 1, 9, 15},
                      PaddingCase{"TwoMatching", 2, 2, 14},
                      PaddingCase{"FullBlock", 16, 16, 0},
                      PaddingCase{"Zero", 0, 0, -7},
                      PaddingCase{"Seventeen", 17, 17, -7},
                      PaddingCase{"TwoMismatched", 2, 3, -7},
                      PaddingCase{"SixteenMismatched", 16, 15, -7}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// --- CEncryption ----------------------------------------------------------

Bytes EncryptWith(CEncryption &encryption, const Bytes &plain) {
  Bytes out(plain.size() / 16 * 16 + 16);
  // The chunk functions are static and get the object through their last argument, so they can
  // serve as plain callbacks.
  const int n = CEncryption::EncryptChunk(
      plain.data(), static_cast<int>(plain.size()), out.data(), &encryption);
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

TEST(EncryptionTest, PasswordBytesAreTheKey) {
  CEncryption encryption;
  // The key begins with a zero byte, so the string is built from iterators; as a C string it would
  // end at once. Its 32 bytes fill the key exactly.
  const std::string password(kFipsKey.begin(), kFipsKey.end());
  ASSERT_TRUE(encryption.SetPassword(password));
  const Bytes cipher =
      EncryptWith(encryption, Bytes(kFipsPlain.begin(), kFipsPlain.end()));
  EXPECT_EQ(FirstBlock(cipher), kFipsCipher);

  Bytes back(cipher.size());
  EXPECT_EQ(CEncryption::DecryptChunk(cipher.data(),
                                      static_cast<int>(cipher.size()),
                                      back.data(), &encryption),
            16);
  EXPECT_EQ(FirstBlock(back), kFipsPlain);
}

TEST(EncryptionTest, EmptyPasswordIsTheZeroKey) {
  CEncryption encryption;
  ASSERT_TRUE(encryption.SetPassword(""));
  CAesCipher zero;
  const uint8_t zeroKey[32] = {};
  ASSERT_EQ(zero.Init(CAesCipher::encrypt, zeroKey), 0);
  Block expected{};
  ASSERT_EQ(zero.EncryptBlock(kFipsPlain.data(), expected.data()), 16);
  EXPECT_EQ(FirstBlock(EncryptWith(
                encryption, Bytes(kFipsPlain.begin(), kFipsPlain.end()))),
            expected);
}

TEST(EncryptionTest, TrailingZeroBytesGiveTheSameKey) {
  CEncryption plain;
  CEncryption padded;
  ASSERT_TRUE(plain.SetPassword("secret"));
  // The explicit length of 10 keeps the four zero bytes, which the constructor for C strings would
  // drop.
  ASSERT_TRUE(padded.SetPassword(std::string("secret\0\0\0\0", 10)));
  const Bytes data = Pattern(100);
  EXPECT_EQ(EncryptWith(plain, data), EncryptWith(padded, data));

  CEncryption other;
  // Differs from "secret" in its last letter only, which must be enough to change the cipher text.
  ASSERT_TRUE(other.SetPassword("secreu"));
  EXPECT_NE(EncryptWith(plain, data), EncryptWith(other, data));
}

TEST(EncryptionTest, OverlongPasswordIsRefusedAndTheKeyStays) {
  CEncryption encryption;
  const std::string longest(32, 'k');
  ASSERT_TRUE(encryption.SetPassword(longest));
  const Bytes data = Pattern(40);
  const Bytes before = EncryptWith(encryption, data);

  // 32 bytes is the longest password taken. A refusal leaves the former key working in both
  // directions, unlike CAesCipher::Init, where a failed call makes the cipher unusable.
  EXPECT_FALSE(encryption.SetPassword(std::string(33, 'x')));
  EXPECT_EQ(EncryptWith(encryption, data), before);
  Bytes back(before.size());
  EXPECT_EQ(CEncryption::DecryptChunk(before.data(),
                                      static_cast<int>(before.size()),
                                      back.data(), &encryption),
            40);
  back.resize(40);
  EXPECT_EQ(back, data);
}

TEST(EncryptionTest, ChunkCallbacksReportMissingContextAndKey) {
  const Bytes data = Pattern(16);
  Bytes out(32);
  EXPECT_EQ(CEncryption::EncryptChunk(data.data(), 16, out.data(), nullptr),
            -1);
  EXPECT_EQ(CEncryption::DecryptChunk(data.data(), 16, out.data(), nullptr),
            -1);
  // An object without a password gives -5 in both directions, distinct from the -1 for a missing
  // object.
  CEncryption fresh;
  EXPECT_EQ(CEncryption::EncryptChunk(data.data(), 16, out.data(), &fresh),
            -5);
  EXPECT_EQ(CEncryption::DecryptChunk(data.data(), 16, out.data(), &fresh),
            -5);
}

TEST(EncryptionTest, WrongKeyFailsThePaddingCheckOrGivesOtherBytes) {
  CEncryption writer;
  CEncryption reader;
  ASSERT_TRUE(writer.SetPassword("right"));
  ASSERT_TRUE(reader.SetPassword("wrong"));
  const Bytes data = Pattern(64);
  const Bytes cipher = EncryptWith(writer, data);
  Bytes back(cipher.size());
  const int n = CEncryption::DecryptChunk(
      cipher.data(), static_cast<int>(cipher.size()), back.data(), &reader);
  // A wrong key turns the last block into unrelated bytes, which may by chance end like valid
  // padding, for instance in a 1. Success with other data is therefore accepted too; only getting
  // the original data back is a failure.
  if (n >= 0) {
    back.resize(static_cast<size_t>(n));
    EXPECT_NE(back, data);
  } else {
    EXPECT_EQ(n, -7);
  }
}

TEST(EncryptionTest, DefaultPasswordIsSetAndRemoved) {
  CEncryption encryption;
  EXPECT_FALSE(encryption.HasDefaultPassword());
  EXPECT_EQ(encryption.GetDefaultPassword(), "");
  encryption.SetDefaultPassword("session");
  EXPECT_TRUE(encryption.HasDefaultPassword());
  EXPECT_EQ(encryption.GetDefaultPassword(), "session");
  encryption.RemoveDefaultPassword();
  EXPECT_FALSE(encryption.HasDefaultPassword());
  EXPECT_EQ(encryption.GetDefaultPassword(), "");
}

TEST(EncryptionTest, OneProcessWideInstanceEvenFromManyThreads) {
  std::array<CEncryption *, 4> seen{};
  std::vector<std::thread> threads;
  // Each thread writes its own slot, so no lock is needed, and the joins come before the reads.
  // The index is captured by value because the loop goes on changing it while the threads run.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = CEncryption::GetInstance(); });
  for (auto &t : threads)
    t.join();
  for (CEncryption *p : seen)
    EXPECT_EQ(p, CEncryption::GetInstance());
  // The comparisons above would also hold if every call returned null, so that is ruled out
  // separately.
  EXPECT_NE(CEncryption::GetInstance(), nullptr);
}

} // namespace
