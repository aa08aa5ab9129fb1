//===- LessonFileTest.cpp - Plain, encrypted and older lesson files -------===//
//
// Expected file bytes are built from the file layout and the record tables;
// the expected cipher text comes straight from OpenSSL (AES-256-CBC, zero
// vector, PKCS#7 padding, the password's bytes as key), independently of
// CEncryption and CFileEx.
//
//===----------------------------------------------------------------------===//

#include "lessons/LessonFile.h"
#include "lessons/Lesson.h"

#include "core/Encryption.h"
#include "tests/lessons/LessonTestData.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

/// AES-256-CBC with PKCS#7 padding and the all-zero vector; the key is the
/// password's bytes followed by zeros.
Bytes AesEncrypt(const std::string &password, const Bytes &plain) {
  // Starts as 32 zero bytes, so a shorter password is zero-filled: "pw" gives two password bytes
  // and 30 zeros. The copy below is capped at 32 because a longer password would run past the
  // array.
  unsigned char key[32] = {};
  std::memcpy(key, password.data(), std::min<size_t>(password.size(), 32));
  unsigned char iv[16] = {};
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  // PKCS#7 always adds 1 to 16 bytes, so this is the largest size the cipher text can reach. The
  // resize at the end cuts the buffer to what was really written.
  Bytes out(plain.size() + 16);
  int first = 0, last = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv), 1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &first, plain.data(), int(plain.size())), 1);
  // The final call writes the padded last block, which must go behind the bytes the update call
  // already produced, hence the offset by first.
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + first, &last), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(size_t(first + last));
  return out;
}

/// The chunk stream of \p plain: chunks of at most 4096 plain bytes, each a
/// 16-bit cipher length and the cipher bytes.
Bytes ChunkStream(const std::string &password, const Bytes &plain) {
  ByteBuilder stream;
  // Each piece is encrypted on its own, starting again from the zero vector and with its own
  // padding. 10000 plain bytes become pieces of 4096, 4096 and 1808 bytes, stored as 4112, 4112
  // and 1824 cipher bytes. Empty input gives no chunk at all.
  for (size_t at = 0; at < plain.size(); at += 4096) {
    Bytes piece(plain.begin() + at, plain.begin() + std::min(plain.size(), at + 4096));
    Bytes cipher = AesEncrypt(password, piece);
    stream.U16(unsigned(cipher.size())).Append(cipher);
  }
  return stream.Get();
}

/// A lesson large enough to need several chunks.
std::unique_ptr<CLesson> LargeLesson() {
  auto lesson = std::make_unique<CLesson>();
  lesson->SetInputCount(4);
  lesson->SetOutputCount(2);
  lesson->SetSize(300);
  // Every input gets a different value, and eighths are exact in binary, so tests may compare with
  // plain equality. Pattern 299 holds 299, 299.125, 299.25 and 299.375.
  for (int64_t p = 0; p < 300; ++p)
    for (int64_t c = 0; c < 4; ++c)
      lesson->GetPattern(p)->SetInput(c, double(p) + 0.125 * double(c));
  return lesson;
}

/// A temporary folder and a clean process-wide key for each test.
class LessonFileTest : public ::testing::Test {
protected:
  // The default password belongs to the whole process, not to a fixture. One left behind would let
  // a later test open its file without the question it expects, so it is removed both before and
  // after each test.
  void SetUp() override { CEncryption::GetInstance()->RemoveDefaultPassword(); }
  void TearDown() override { CEncryption::GetInstance()->RemoveDefaultPassword(); }

  /// Writes \p lesson to \p name, encrypted with \p password when given.
  std::string Save(CLesson &lesson, const std::string &name, const char *password = nullptr) {
    // Without a password the lesson's own encryption settings stay as the caller left them. With
    // one, the passed lesson itself is changed and remains encrypted after the save.
    if (password) {
      lesson.SetEncrypted(true);
      lesson.SetPassword(password);
    }
    std::string path = m_folder.Path(name);
    // A fatal ASSERT cannot be used in a function that returns a value, so a failed write is only
    // recorded here and the path is returned regardless.
    EXPECT_TRUE(WriteLessonFile(path, lesson));
    return path;
  }

  CTempFolder m_folder;
};

TEST_F(LessonFileTest, PlainFileIsTheTagThenTheRecord) {
  auto lesson = SmallLesson();
  std::string path = Save(*lesson, "plain.kvl");
  ByteBuilder expected;
  expected.U32(0x5AA5A55A).Append(SmallLessonRecord(false).Get());
  Bytes bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes, expected.Get());
  ASSERT_GE(bytes.size(), 4u);
  // Spells the tag out byte by byte, which fixes the byte order in the file independently of
  // ByteBuilder: low byte first, so 0x5AA5A55A starts with 5A. The size assertion above keeps
  // begin() + 4 within the vector.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x5A, 0xA5, 0xA5, 0x5A}));
}

TEST_F(LessonFileTest, EncryptedFileIsTheTagThenChunksOfCheckWordAndRecord) {
  auto lesson = SmallLesson();
  std::string path = Save(*lesson, "secret.kvl", "open sesame");
  ByteBuilder plain;
  // The check word is encrypted together with the record and shares its first chunk; only the tag
  // and the chunk lengths are readable without the password.
  plain.U32(kLessonFileCheckWord).Append(SmallLessonRecord(false).Get());
  ByteBuilder expected;
  expected.U32(0xA55A5AA5).Append(ChunkStream("open sesame", plain.Get()));
  Bytes bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes, expected.Get());
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xA5, 0x5A, 0x5A, 0xA5}));
  // The two-byte chunk length follows the tag.
  EXPECT_EQ(size_t(bytes[4] | (bytes[5] << 8)), bytes.size() - 6);
}

TEST_F(LessonFileTest, PlainFileReadsBackAsAPlainLesson) {
  auto lesson = SmallLesson();
  lesson->SetOutDataDisabled(true);
  std::string path = Save(*lesson, "plain.kvl");
  CLesson read;
  // The receiver starts out encrypted and with a password, to show that reading a plain file
  // replaces both settings instead of leaving them.
  read.SetEncrypted(true);
  read.SetPassword("old");
  ASSERT_EQ(ReadLessonFile(path, read), ELessonFileResult::ok);
  EXPECT_FALSE(read.IsEncrypted());
  EXPECT_EQ(read.GetPassword(), "");
  EXPECT_TRUE(read.IsOutDataDisabled());
  ASSERT_EQ(read.GetSize(), 2);
  EXPECT_EQ(read.GetPattern(1)->GetOutputs(), (std::vector<double>{0.0, 2.0}));
}

TEST_F(LessonFileTest, OlderFileWithoutTagReadsFromTheFirstByte) {
  // An older record carries no out-data setting, so the receiver's own must survive. Both values
  // are tried, since with one alone a reader that resets the flag to that value would pass too.
  for (bool before : {false, true}) {
    std::string path = m_folder.Path("older.kvl");
    WriteFileBytes(path, SmallLessonRecord(false, false).Get());
    CLesson read;
    read.SetOutDataDisabled(before);
    ASSERT_EQ(ReadLessonFile(path, read), ELessonFileResult::ok);
    EXPECT_EQ(read.GetName(), "L");
    EXPECT_EQ(read.GetSize(), 2);
    EXPECT_FALSE(read.IsEncrypted());
    EXPECT_EQ(read.IsOutDataDisabled(), before);
  }
}

TEST_F(LessonFileTest, WhatNoOlderFileCanBeIsRefusedAndChangesNothing) {
  // This record stops after the names. The cases below build on it by appending a version number,
  // an out-data byte or surplus bytes.
  const Bytes names = SmallLessonRecord(false, false).Get();
  struct SCase {
    const char *what;
    Bytes bytes;
    uint64_t sparseSize; ///< grown to this size with zeros when not 0
  };
  const SCase cases[] = {
      {"4 KB of zeros", Bytes(4096, 0), 0},
      {"2 GB of zeros, sparse", Bytes(1, 0), uint64_t(2) << 30},
      {"zeros up to an empty record of version 0", Bytes(12, 0), 0},
      {"a record of version 7", ByteBuilder().Append(names).I32(7).U8(0).Get(), 0},
      {"bytes after the record", ByteBuilder().Append(names).I32(3).U8(0).U8(0).Get(), 0},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = m_folder.Path("older.kvl");
    WriteFileBytes(path, c.bytes);
    // Growing the file on disk spares the test a 2 GB buffer. The added range reads as zeros, and
    // the size, 2147483648, is one more than a signed 32-bit integer can hold.
    if (c.sparseSize)
      std::filesystem::resize_file(path, c.sparseSize);
    CLesson read;
    // The name serves as a marker: if the reader filled the receiver before it had accepted the
    // whole file, the marker would be gone after a refusal.
    read.SetName("untouched");
    EXPECT_EQ(ReadLessonFile(path, read), ELessonFileResult::damaged);
    EXPECT_EQ(read.GetName(), "untouched");
    EXPECT_EQ(read.GetSize(), 0);
  }
  // What older files hold: the record ends with the names, or with version
  // 1, or with version 2 and its out-data byte.
  for (const Bytes &bytes : {names, ByteBuilder().Append(names).I32(1).Get(),
                             ByteBuilder().Append(names).I32(2).U8(1).Get()}) {
    WriteFileBytes(m_folder.Path("older.kvl"), bytes);
    CLesson read;
    ASSERT_EQ(ReadLessonFile(m_folder.Path("older.kvl"), read), ELessonFileResult::ok);
    EXPECT_EQ(read.GetSize(), 2);
  }
}

TEST_F(LessonFileTest, EncryptedFileOpensWithTheDefaultPasswordWithoutAsking) {
  auto lesson = SmallLesson();
  std::string path = Save(*lesson, "secret.kvl", "pw1");
  CEncryption::GetInstance()->SetDefaultPassword("pw1");
  // The service is not handed to ReadLessonFile, yet it records what reading asks, so it has to
  // exist before the read starts. No answer is queued because no question is expected.
  CScriptedUiService ui;
  CLesson read;
  ASSERT_EQ(ReadLessonFile(path, read), ELessonFileResult::ok);
  EXPECT_TRUE(read.IsEncrypted());
  EXPECT_EQ(read.GetPassword(), "pw1");
  EXPECT_EQ(read.GetSize(), 2);
  EXPECT_TRUE(ui.GetQuestions().empty());
}

TEST_F(LessonFileTest, WrongDefaultPasswordAsksOnce) {
  auto lesson = SmallLesson();
  std::string path = Save(*lesson, "secret.kvl", "right");
  CEncryption::GetInstance()->SetDefaultPassword("wrong");
  CScriptedUiService ui;
  // The false means the entered password is not to become the default. That is why the default is
  // still "wrong" at the end, although the lesson itself keeps "right".
  ui.QueuePassword(SPasswordEntry{"right", false});
  CLesson read;
  ASSERT_EQ(ReadLessonFile(path, read), ELessonFileResult::ok);
  EXPECT_EQ(read.GetPassword(), "right");
  // Fatal on purpose: the lines below index the first question, which must exist.
  ASSERT_EQ(ui.GetQuestions().size(), 1u);
  EXPECT_EQ(ui.GetQuestions()[0].kind, CScriptedUiService::SQuestion::password);
  EXPECT_EQ(ui.GetQuestions()[0].purpose, EPasswordPurpose::openFile);
  EXPECT_EQ(CEncryption::GetInstance()->GetDefaultPassword(), "wrong");
}

TEST_F(LessonFileTest, SetAsDefaultOpensTheNextFileWithoutAsking) {
  auto first = SmallLesson();
  std::string one = Save(*first, "one.kvl", "shared");
  auto second = LargeLesson();
  std::string two = Save(*second, "two.kvl", "shared");
  CScriptedUiService ui;
  // Only one answer is queued, and it asks to become the default. The second file must therefore
  // open through that default; its 300 patterns show that the other lesson was really read.
  ui.QueuePassword(SPasswordEntry{"shared", true});
  CLesson readOne;
  ASSERT_EQ(ReadLessonFile(one, readOne), ELessonFileResult::ok);
  CLesson readTwo;
  ASSERT_EQ(ReadLessonFile(two, readTwo), ELessonFileResult::ok);
  EXPECT_EQ(readTwo.GetSize(), 300);
  EXPECT_EQ(ui.GetQuestions().size(), 1u);
  EXPECT_TRUE(CEncryption::GetInstance()->HasDefaultPassword());
}

TEST_F(LessonFileTest, RefusedPasswordLeavesTheReceiverAsItWas) {
  auto lesson = SmallLesson();
  std::string path = Save(*lesson, "secret.kvl", "right");
  // Cancelling the question gives refused and shows no message, while a wrong entry gives
  // wrongPassword after an error box.
  struct Case {
    const char *what;
    std::optional<SPasswordEntry> answer;
    bool boxShown;
    ELessonFileResult result;
  } cases[] = {
      {"cancelled", std::nullopt, false, ELessonFileResult::refused},
      {"wrong", SPasswordEntry{"wrong", false}, true, ELessonFileResult::wrongPassword},
  };
  for (Case &c : cases) {
    CScriptedUiService ui;
    ui.QueuePassword(c.answer);
    // The error box needs an answer of its own, queued before the read; the cancelled case shows
    // no box and so queues none.
    if (c.boxShown)
      ui.QueueAnswer(IDOK);
    CLesson read;
    read.SetName("untouched");
    read.SetEncrypted(true);
    read.SetPassword("mine");
    EXPECT_EQ(ReadLessonFile(path, read), c.result) << c.what;
    EXPECT_EQ(read.GetName(), "untouched") << c.what;
    EXPECT_EQ(read.GetSize(), 0) << c.what;
    EXPECT_TRUE(read.IsEncrypted()) << c.what;
    EXPECT_EQ(read.GetPassword(), "mine") << c.what;
    std::vector<CScriptedUiService::SShownBox> boxes = ui.GetBoxes();
    ASSERT_EQ(boxes.size(), c.boxShown ? 1u : 0u) << c.what;
    if (c.boxShown) {
      EXPECT_EQ(boxes[0].text, "Incorrect password for this file!");
      EXPECT_EQ(boxes[0].caption, "Error");
      EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
    }
    EXPECT_FALSE(CEncryption::GetInstance()->HasDefaultPassword()) << c.what;
  }
}

TEST_F(LessonFileTest, LargeEncryptedLessonRoundTripsOverSeveralChunks) {
  auto lesson = LargeLesson();
  // 32 characters fill the whole key with no zeros behind them. This is the longest password in
  // use here; one of 33 is rejected on saving.
  std::string path = Save(*lesson, "large.kvl", std::string(32, 'k').c_str());
  Bytes bytes = ReadFileBytes(path);
  ASSERT_GT(bytes.size(), 2u * 4096u);
  // The first chunk carries 4096 plain bytes: 4112 cipher bytes.
  EXPECT_EQ(bytes[4] | (bytes[5] << 8), 4112);

  // With the right default in place the read has nothing to ask, so this test needs no scripted
  // service.
  CEncryption::GetInstance()->SetDefaultPassword(std::string(32, 'k'));
  CLesson read;
  ASSERT_EQ(ReadLessonFile(path, read), ELessonFileResult::ok);
  ASSERT_EQ(read.GetSize(), 300);
  EXPECT_EQ(read.GetPattern(299)->GetInputs(), lesson->GetPattern(299)->GetInputs());
}

TEST_F(LessonFileTest, DamagedFilesAreReportedAsDamaged) {
  // The temporary lesson lives until the end of the full expression, so it is still valid while
  // Save writes it and the file is read back.
  Bytes plain = ReadFileBytes(Save(*SmallLesson(), "plain.kvl"));
  Bytes large = ReadFileBytes(Save(*LargeLesson(), "large.kvl", "pw"));
  struct Case {
    const char *what;
    Bytes bytes;
  } cases[] = {
      {"empty file", {}},
      {"three bytes", {0x5A, 0xA5, 0xA5}},
      {"plain tag only", Bytes(plain.begin(), plain.begin() + 4)},
      {"plain record cut short", Bytes(plain.begin(), plain.begin() + 30)},
      {"foreign bytes", Bytes(64, 0xEE)},
      {"encrypted, last chunk cut", Bytes(large.begin(), large.end() - 40)},
  };
  // The encrypted case gets its correct password, so it can fail only because of the cut. A stored
  // chunk takes 2 bytes plus a multiple of 16, so removing 40 bytes never ends on a chunk
  // boundary.
  CEncryption::GetInstance()->SetDefaultPassword("pw");
  for (const Case &c : cases) {
    std::string path = m_folder.Path("damaged.kvl");
    WriteFileBytes(path, c.bytes);
    CLesson read;
    read.SetName("untouched");
    EXPECT_EQ(ReadLessonFile(path, read), ELessonFileResult::damaged) << c.what;
    EXPECT_EQ(read.GetName(), "untouched") << c.what;
    EXPECT_EQ(read.GetSize(), 0) << c.what;
  }
}

TEST_F(LessonFileTest, FailuresSayWhatIsKnownOfTheFile) {
  Bytes plain = ReadFileBytes(Save(*SmallLesson(), "plain.kvl"));
  const std::string secret = Save(*SmallLesson(), "secret.kvl", "right");
  struct Case {
    const char *what;
    std::optional<Bytes> bytes; ///< none: the file is missing
    ELessonFileResult result;
    std::string reason;
  } cases[] = {
      {"missing", std::nullopt, ELessonFileResult::cannotOpen,
       "file not found (No such file or directory)"},
      {"empty", Bytes{}, ELessonFileResult::damaged, "The file is empty: it is not a lesson file."},
      {"cut short", Bytes(plain.begin(), plain.begin() + 30), ELessonFileResult::damaged,
       "The file is damaged."},
      {"a text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, ELessonFileResult::damaged,
       "The file is not a lesson file, or it is damaged."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = m_folder.Path("case.kvl");
    // All cases share one path, so the previous case's file has to go first, or the missing case
    // would find it. Removing a file that does not exist is no error.
    std::filesystem::remove(path);
    if (c.bytes)
      WriteFileBytes(path, *c.bytes);
    CLesson read;
    ASSERT_EQ(ReadLessonFileWithoutAsking(path, read, ""), c.result);
    // The three damaged cases share both result and path but expect different reasons, so the text
    // depends on more than these two values. Fetch it while the file is still in place.
    EXPECT_EQ(DescribeLessonFileFailure(c.result, path), c.reason);
  }
  // An encrypted file: no password at hand, or one that does not fit.
  CLesson read;
  EXPECT_EQ(ReadLessonFileWithoutAsking(secret, read, ""), ELessonFileResult::refused);
  EXPECT_EQ(DescribeLessonFileFailure(ELessonFileResult::refused, secret),
            "The file is encrypted, and no password was given.");
  EXPECT_EQ(ReadLessonFileWithoutAsking(secret, read, "wrong"), ELessonFileResult::wrongPassword);
  EXPECT_EQ(DescribeLessonFileFailure(ELessonFileResult::wrongPassword, secret),
            "Incorrect password for this file!");
  // Set only now, because the refused result above needs both an empty argument and no default.
  // With a default present, the empty argument falls back to it, and the outcome becomes
  // wrongPassword.
  CEncryption::GetInstance()->SetDefaultPassword("also wrong");
  EXPECT_EQ(ReadLessonFileWithoutAsking(secret, read, ""), ELessonFileResult::wrongPassword);
}

TEST_F(LessonFileTest, MissingFileCannotBeOpened) {
  CLesson read;
  EXPECT_EQ(ReadLessonFile(m_folder.Path("none.kvl"), read), ELessonFileResult::cannotOpen);
}

TEST_F(LessonFileTest, OverlongPasswordLeavesTheExistingFileUntouched) {
  auto lesson = SmallLesson();
  std::string path = Save(*lesson, "keep.kvl");
  Bytes before = ReadFileBytes(path);

  CScriptedUiService ui;
  ui.QueueAnswer(IDOK);
  // A lesson with different content from the stored one, so that even a partial write would show
  // in the byte comparison.
  auto other = LargeLesson();
  other->SetEncrypted(true);
  // One character more than the 32 bytes the key can take.
  other->SetPassword(std::string(33, 'p'));
  EXPECT_FALSE(WriteLessonFile(path, *other));
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Invalid password specified!");
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Error");
  EXPECT_EQ(ui.GetBoxes()[0].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(m_folder.EntryCount(), 1u); // no temporary file left behind
}

TEST_F(LessonFileTest, SaveIntoAMissingFolderFails) {
  auto lesson = SmallLesson();
  // Neither "no" nor "such" exists in the temporary folder: saving reports failure and does not
  // create the folders.
  EXPECT_FALSE(WriteLessonFile(m_folder.Path("no/such/folder.kvl"), *lesson));
}

} // namespace
