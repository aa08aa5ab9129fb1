//===- FileExTest.cpp - Tests of the chunk-filtered file ------------------===//

#include "core/Encryption.h"
#include "core/FileEx.h"

#include "platform/Archive.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// What a filtered read is expected to return when it can deliver no data. Read as a little-endian
// uint32_t it is 0x3061C387, the value the archive test compares with.
const Bytes kFiller = {0x87, 0xC3, 0x61, 0x30};
// Reads the same from both ends, so writing the uint32_t 0xA55A5AA5 through an archive gives these
// four bytes in either byte order.
const Bytes kTag = {0xA5, 0x5A, 0x5A, 0xA5};

// Computes each byte from its index and the seed, so a test can rebuild the expected data instead
// of storing it, and a shorter pattern is a prefix of a longer one with the same seed. The i >> 8
// term keeps 256-byte blocks from repeating: with seed 1, byte 0 is 17 and byte 256 is 18.
Bytes Pattern(size_t count, unsigned seed = 1) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<uint8_t>((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
  return bytes;
}

/// A decode filter that copies its input unchanged (so a test controls the
/// decoded length directly).
int CopyChunk(const uint8_t *input, int length, uint8_t *output, void *) {
  // Copies the whole input before the caller learns the length, so output must have room for
  // length bytes.
  std::copy_n(input, length, output);
  return length;
}

/// A fresh folder with a keyed CEncryption; files are written as the net and
/// lesson files do: a plain tag, then everything else through the filter.
class FileExTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and m_dir is
    // taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "kvfileex-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_path = (m_dir / "data.kvl").string();
    ASSERT_TRUE(m_key.SetPassword("right password"));
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(m_dir, ignored);
  }

  // The same key object is the context of both callbacks and is passed by address, so it must stay
  // alive while the filter is in use. A later SetPassword on it takes effect without attaching
  // again, which the two password tests rely on.
  static void Attach(CFileEx &file, CEncryption &key) {
    file.SetChunkFilter(&CEncryption::EncryptChunk, &key,
                        &CEncryption::DecryptChunk, &key);
  }

  /// Writes the plain tag, then each piece with one filtered Write.
  void WriteEncrypted(const std::vector<Bytes> &pieces) {
    // The tag has to be written before the filter is switched on, or it would be encoded too.
    // Since a Write starts its own chunk, the pieces decide where chunks begin; an empty list
    // leaves a file of just the four tag bytes.
    CFileEx file;
    ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
    Attach(file, m_key);
    file.Write(kTag.data(), kTag.size());
    file.EnableFilter(true);
    for (const Bytes &piece : pieces)
      file.Write(piece.data(), piece.size());
    file.Close();
  }

  /// Writes one piece of data and opens the file for reading, with a key of
  /// another password switched on.
  void OpenWithWrongKey(CFileEx &file) {
    // The 64 plain bytes become a single chunk of 80, because padding adds a whole block when the
    // data already fills its last one.
    WriteEncrypted({Pattern(64)});
    ASSERT_TRUE(m_wrongKey.SetPassword("wrong password"));
    OpenForReading(file, m_wrongKey);
  }

  /// Opens the file for reading, reads the plain tag and switches the filter
  /// on with \p key.
  void OpenForReading(CFileEx &file, CEncryption &key) {
    ASSERT_TRUE(file.Open(m_path, CFile::modeRead));
    Attach(file, key);
    Bytes tag(4);
    // The tag is consumed while the filter is off, which leaves the file position on the first
    // chunk header when decoding begins.
    ASSERT_EQ(file.Read(tag.data(), tag.size()), 4u);
    ASSERT_EQ(tag, kTag);
    file.EnableFilter(true);
  }

  // Shrinks the result to the count that Read returned, so a short read shows as a shorter vector
  // and the end of the data as an empty one.
  static Bytes ReadPiece(CFile &file, size_t count) {
    Bytes out(count);
    out.resize(file.Read(out.data(), out.size()));
    return out;
  }

  // Reads through a plain stream rather than CFileEx, so the tests see the headers and cipher
  // bytes as stored.
  Bytes DiskBytes() const {
    std::ifstream in(m_path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  void WriteDisk(const Bytes &bytes) const {
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  /// The cipher chunk lengths on disk behind the tag.
  std::vector<size_t> ChunkLengths() const {
    const Bytes disk = DiskBytes();
    std::vector<size_t> lengths;
    size_t at = kTag.size();
    // A chunk is a two-byte little-endian length, which doesn't count itself, followed by that
    // many bytes. With 0x10 0x10 at offset 4 the length is 4112 and the next header is at 4 + 2 +
    // 4112 = 4118. A cut body or a single leftover byte makes the final offset differ from the
    // file size, and the check after the loop reports it.
    while (at + 2 <= disk.size()) {
      const size_t length = disk[at] + 256u * disk[at + 1];
      lengths.push_back(length);
      at += 2 + length;
    }
    EXPECT_EQ(at, disk.size()) << "chunks do not end with the file";
    return lengths;
  }

  fs::path m_dir;
  std::string m_path;
  CEncryption m_key;
  CEncryption m_wrongKey;
};

struct LayoutCase {
  size_t plainBytes;
  std::vector<size_t> chunkLengths;
  // The first chunk length as its two bytes on disk, low byte first; this pins the byte order,
  // which the lengths alone would not.
  uint8_t firstHeader[2];
};

class ChunkLayoutTest : public FileExTest,
                        public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ChunkLayoutTest, OneWriteGivesTheseChunks) {
  const LayoutCase &c = GetParam();
  const Bytes data = Pattern(c.plainBytes);
  WriteEncrypted({data});
  const Bytes disk = DiskBytes();
  // Guards the direct indexing of the tag and the first header below.
  ASSERT_GE(disk.size(), 6u);
  EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 4), kTag);
  EXPECT_EQ(disk[4], c.firstHeader[0]);
  EXPECT_EQ(disk[5], c.firstHeader[1]);
  EXPECT_EQ(ChunkLengths(), c.chunkLengths);

  CFileEx file;
  OpenForReading(file, m_key);
  // Asks for 100 bytes more than were written, so the read must join all chunks and stop exactly
  // where the plain data ends.
  EXPECT_EQ(ReadPiece(file, c.plainBytes + 100), data);
}

// A write is cut every 4096 plain bytes and each part is padded by 1 to 16 bytes up to a multiple
// of 16. So 10000 splits into 4096, 4096 and 1808, giving 4112, 4112 and 1824; 4097 leaves a
// single byte over, which takes a chunk of 16.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ChunkLayoutTest,
    ::testing::Values(LayoutCase{1, {16}, {0x10, 0x00}},
                      LayoutCase{4096, {4112}, {0x10, 0x10}},
                      LayoutCase{4097, {4112, 16}, {0x10, 0x10}},
                      LayoutCase{10000, {4112, 4112, 1824}, {0x10, 0x10}}),
    [](const auto &testInfo) {
      return "Bytes" + std::to_string(testInfo.param.plainBytes);
    });

TEST_F(FileExTest, ChunksFollowTheWrites) {
  // Data isn't merged across writes. One write of the same 4126 bytes would give chunks of 4112
  // and 32 instead of these three.
  WriteEncrypted({Pattern(10), Pattern(4096), Pattern(20)});
  EXPECT_EQ(ChunkLengths(), (std::vector<size_t>{16, 4112, 32}));
}

TEST_F(FileExTest, EqualPlainChunksGiveEqualCipherChunks) {
  const Bytes chunk = Pattern(4096, 5);
  Bytes twice = chunk;
  twice.insert(twice.end(), chunk.begin(), chunk.end());
  // One write of 8192 bytes is cut at 4096, so both halves hold the same plain bytes. Their chunks
  // match only if encoding carries nothing over from one chunk to the next.
  WriteEncrypted({twice});
  const Bytes disk = DiskBytes();
  ASSERT_EQ(disk.size(), 4u + 2 * (2 + 4112));
  const auto first = disk.begin() + 4;
  const auto second = first + 2 + 4112;
  // Compares header and body together, 4114 bytes from each chunk.
  EXPECT_TRUE(std::equal(first, second, second));
  // The cipher bytes are not the plain bytes.
  EXPECT_FALSE(std::equal(chunk.begin(), chunk.end(), first + 2));
}

TEST_F(FileExTest, OneWriteReadBackInOddPieces) {
  const Bytes data = Pattern(10000, 3);
  WriteEncrypted({data});
  CFileEx file;
  OpenForReading(file, m_key);
  Bytes back;
  // The sizes are chosen to cross chunk borders: the 4095 piece runs from offset 341 to 4436, past
  // 4096, and the 4097 piece from 4438 to 8535, past 8192. The last piece asks for 5000 and gets
  // the remaining 1449.
  const size_t pieces[] = {1, 7, 333, 4095, 2, 4097, 16, 5000};
  for (size_t piece : pieces) {
    const Bytes got = ReadPiece(file, piece);
    back.insert(back.end(), got.begin(), got.end());
    if (got.size() < piece)
      break;
  }
  EXPECT_EQ(back, data);
}

TEST_F(FileExTest, ReadLimitBoundsWhatTheFilterCanDeliver) {
  const Bytes data = Pattern(5000, 5);
  WriteEncrypted({data});
  CFileEx file;
  ASSERT_TRUE(file.Open(m_path, CFile::modeRead));
  Attach(file, m_key);
  // Filter off: the plain bytes of the file.
  EXPECT_EQ(file.GetReadLimit(), DiskBytes().size());
  Bytes tag(4);
  ASSERT_EQ(file.Read(tag.data(), tag.size()), 4u);
  file.EnableFilter(true);
  size_t delivered = 0;
  for (size_t piece : {1u, 999u, 4000u}) {
    const std::optional<uint64_t> limit = file.GetReadLimit();
    ASSERT_TRUE(limit.has_value());
    // The limit is an upper bound, since headers and padding count as file bytes too. It must also
    // include decoded bytes still held in memory: once the first chunk is consumed the file has
    // 914 bytes left, but after one delivered byte 4999 are still to come.
    EXPECT_GE(*limit, data.size() - delivered);
    delivered += ReadPiece(file, piece).size();
  }
  EXPECT_EQ(delivered, data.size());
}

TEST_F(FileExTest, EndOfDataAfterDeliveryReadsAsEndOfFile) {
  const Bytes data = Pattern(100);
  WriteEncrypted({data});
  CFileEx file;
  OpenForReading(file, m_key);
  EXPECT_EQ(ReadPiece(file, 60), Bytes(data.begin(), data.begin() + 60));
  // The rest is delivered short, then the data is at its end.
  EXPECT_EQ(ReadPiece(file, 60), Bytes(data.begin() + 60, data.end()));
  // The 0xEE bytes would reveal a filler written here. None is due, because data has been
  // delivered since the filter was switched on.
  Bytes none(10, 0xEE);
  EXPECT_EQ(file.Read(none.data(), none.size()), 0u);
  EXPECT_EQ(file.Read(none.data(), 2), 0u);
  EXPECT_EQ(none, Bytes(10, 0xEE)) << "nothing may be written at the end";
}

TEST_F(FileExTest, DamagedChunkAfterDeliveryReadsAsEndOfFile) {
  WriteEncrypted({Pattern(10), Pattern(40)});
  Bytes disk = DiskBytes();
  disk.back() ^= 0x01; // the second chunk's padding no longer decodes
  WriteDisk(disk);
  CFileEx file;
  OpenForReading(file, m_key);
  // The intact first chunk is still delivered although the same read goes on to fail at the second
  // one.
  EXPECT_EQ(ReadPiece(file, 100), Pattern(10));
  EXPECT_EQ(ReadPiece(file, 100), Bytes());
}

// A read that delivers nothing while nothing has been delivered since the
// filter was switched on gives min(n, 4) filler bytes.
struct FillerCase {
  // Becomes the suffix of the test name, so it may hold only characters that googletest accepts
  // there.
  const char *name;
  size_t readSize;
  Bytes expected;
};

class FillerTest : public FileExTest,
                   public ::testing::WithParamInterface<FillerCase> {};

TEST_P(FillerTest, WrongKeyGivesTheFillerOnce) {
  CFileEx file;
  OpenWithWrongKey(file);
  EXPECT_EQ(ReadPiece(file, GetParam().readSize), GetParam().expected);
  // Reads of size zero could never collect the filler, so the comparison below would fail for
  // them.
  if (GetParam().readSize == 0)
    return;
  // The rest of the filler, then the end: a reader that reads to the end
  // stops.
  Bytes all = GetParam().expected;
  // The bound stops the loop if the filler were handed out again and again. With a read size of 3
  // the pieces are 3 bytes, then 1, then none.
  for (int read = 0; read < 100; ++read) {
    Bytes piece = ReadPiece(file, GetParam().readSize);
    if (piece.empty())
      break;
    all.insert(all.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(all, kFiller);
  // Once the filler is used up nothing is held in memory, so the limit is just what remains of the
  // file.
  EXPECT_EQ(file.GetReadLimit().value_or(0), file.GetLength() - file.GetPosition());
}

TEST_P(FillerTest, FilteredDataWithoutChunksGivesTheFiller) {
  // The file ends right behind the tag, so the first filtered read finds no chunk header at all.
  WriteEncrypted({});
  CFileEx file;
  OpenForReading(file, m_key);
  EXPECT_EQ(ReadPiece(file, GetParam().readSize), GetParam().expected);
}

TEST_P(FillerTest, UnkeyedCipherGivesTheFiller) {
  WriteEncrypted({Pattern(64)});
  // No password is set, so decoding fails although the chunk itself is intact.
  CEncryption unkeyed;
  CFileEx file;
  OpenForReading(file, unkeyed);
  EXPECT_EQ(ReadPiece(file, GetParam().readSize), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FillerTest,
    ::testing::Values(FillerCase{"Four", 4, kFiller},
                      FillerCase{"Two", 2, {0x87, 0xC3}},
                      FillerCase{"Three", 3, {0x87, 0xC3, 0x61}},
                      FillerCase{"Ten", 10, kFiller},
                      FillerCase{"Buffer", 4096, kFiller},
                      FillerCase{"None", 0, {}}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

// An archive reading past the filler meets the end of the file.
TEST_F(FileExTest, ArchiveReadingPastTheFillerEndsTheFile) {
  CFileEx file;
  OpenWithWrongKey(file);
  CArchive ar(&file, CArchive::load);
  uint32_t first = 0;
  ar >> first;
  EXPECT_EQ(first, 0x3061C387u);
  try {
    uint32_t second = 0;
    ar >> second;
    ADD_FAILURE() << "read past the filler: " << second;
  } catch (const CArchiveException &e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
  ar.Abort();
}

TEST_F(FileExTest, SwitchingTheFilterStartsAFreshFirstRead) {
  WriteEncrypted({Pattern(8)});
  CFileEx file;
  OpenForReading(file, m_key);
  EXPECT_EQ(ReadPiece(file, 8), Pattern(8));
  EXPECT_EQ(ReadPiece(file, 4), Bytes());
  // Switching on a filter that is already on still forgets that data was delivered. The file is at
  // its end, so the next read gives the filler where the one before gave nothing.
  file.EnableFilter(true);
  EXPECT_EQ(ReadPiece(file, 4), kFiller);
}

// The password check as the file readers do it: a wrong candidate first,
// then the right one, on the same open file.
TEST_F(FileExTest, SecondPasswordAttemptReadsTheData) {
  const Bytes check = {0x11, 0x22, 0x33, 0x44};
  const Bytes record = Pattern(5000);
  // The check bytes go out in their own Write and so form their own chunk, apart from the record.
  WriteEncrypted({check, record});

  CEncryption key;
  CFileEx file;
  ASSERT_TRUE(key.SetPassword("wrong password"));
  OpenForReading(file, key);
  Bytes buffer(4096);
  // A full buffer is requested, yet a failed first read returns just the four filler bytes, which
  // can't equal the check value.
  ASSERT_EQ(file.Read(buffer.data(), buffer.size()), 4u);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), kFiller);

  // Back at the start, the filter must be off before the tag is read, because the tag is stored
  // plain. The new password is set on the object the file already points to, and the filter is
  // switched on again only behind the tag.
  file.SeekToBegin();
  Attach(file, key);
  file.EnableFilter(false);
  ASSERT_TRUE(key.SetPassword("right password"));
  ASSERT_EQ(ReadPiece(file, 4), kTag);
  file.EnableFilter(true);
  EXPECT_EQ(ReadPiece(file, 4), check);
  EXPECT_EQ(ReadPiece(file, 6000), record);
  EXPECT_EQ(ReadPiece(file, 4), Bytes());
}

// The same through archives, as the file formats use it: the archive's
// buffer is handed back (Flush) when the filter is switched on.
TEST_F(FileExTest, ArchivePasswordCheckAndEndOfData) {
  const uint32_t tag = 0xA55A5AA5;
  const uint32_t check = 0x4B564C31;
  {
    CFileEx file;
    ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
    Attach(file, m_key);
    CArchive ar(&file, CArchive::store);
    ar << tag;
    // Pushes the tag out of the archive's buffer while the filter is still off; otherwise it would
    // reach the file together with the check value and be encoded.
    ar.Flush();
    file.EnableFilter(true);
    ar << check;
    // Longer than the 4096 plain bytes a chunk can hold, so reading it back has to cross a chunk
    // border.
    ar.WriteString(std::string(6000, 'n'));
    ar.Close();
    file.Close();
  }

  CEncryption key;
  CFileEx file;
  ASSERT_TRUE(file.Open(m_path, CFile::modeRead));
  CArchive ar(&file, CArchive::load);
  const auto tryPassword = [&](const std::string &password) {
    Attach(file, key);
    file.EnableFilter(false);
    // Bytes buffered by an earlier attempt must be given up before the file is moved to its start,
    // or the tag would be taken from them.
    ar.Flush();
    file.SeekToBegin();
    uint32_t value = 0;
    ar >> value;
    EXPECT_EQ(value, tag);
    EXPECT_TRUE(key.SetPassword(password));
    file.EnableFilter(true);
    // Loading the tag also filled the buffer with raw bytes from behind it. Handing them back puts
    // the file position on the first chunk header, so the next value comes through the filter.
    ar.Flush();
    ar >> value;
    return value == check;
  };
  EXPECT_FALSE(tryPassword("wrong password"));
  ASSERT_TRUE(tryPassword("right password"));
  EXPECT_EQ(ar.ReadString(), std::string(6000, 'n'));
  uint32_t more = 0;
  try {
    ar >> more;
    ADD_FAILURE() << "reading past the data must end the file";
  } catch (const CArchiveException &e) {
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
  }
}

TEST_F(FileExTest, OverlongChunkHeaderEndsTheRead) {
  // A valid chunk of 10 bytes, then a header announcing 4113 bytes that are
  // all present.
  WriteEncrypted({Pattern(10)});
  // The header bytes 0x11 0x10 mean 4113, one more than the largest chunk of 4112. As the body is
  // complete, it is the length itself that must be refused.
  Bytes disk = DiskBytes();
  disk.push_back(0x11);
  disk.push_back(0x10);
  const Bytes junk = Pattern(4113);
  disk.insert(disk.end(), junk.begin(), junk.end());
  WriteDisk(disk);

  CFileEx file;
  OpenForReading(file, m_key);
  EXPECT_EQ(ReadPiece(file, 100), Pattern(10));
  EXPECT_EQ(ReadPiece(file, 100), Bytes());
}

TEST_F(FileExTest, OverlongChunkHeaderFirstGivesTheFiller) {
  Bytes disk = kTag;
  disk.push_back(0x11);
  disk.push_back(0x10);
  const Bytes junk = Pattern(4113);
  disk.insert(disk.end(), junk.begin(), junk.end());
  WriteDisk(disk);
  CFileEx file;
  OpenForReading(file, m_key);
  // The same header as in the test above, but nothing was delivered before it, so the result is
  // the filler and not an empty read.
  EXPECT_EQ(ReadPiece(file, 8), kFiller);
}

TEST_F(FileExTest, ShortChunkBodyEndsTheRead) {
  WriteEncrypted({Pattern(10), Pattern(100)});
  Bytes disk = DiskBytes();
  // The second chunk still announces 112 bytes but only 111 follow; none of it may be delivered.
  disk.pop_back();
  WriteDisk(disk);
  CFileEx file;
  OpenForReading(file, m_key);
  EXPECT_EQ(ReadPiece(file, 200), Pattern(10));
  EXPECT_EQ(ReadPiece(file, 200), Bytes());
}

TEST_F(FileExTest, EmptyChunkIsSkipped) {
  WriteEncrypted({Pattern(20)});
  Bytes disk = DiskBytes();
  // Puts a header of length zero directly behind the tag. If it were taken as the end or as a
  // failure, the read would give the filler instead of the 20 bytes.
  disk.insert(disk.begin() + 4, {0x00, 0x00});
  WriteDisk(disk);
  CFileEx file;
  OpenForReading(file, m_key);
  EXPECT_EQ(ReadPiece(file, 30), Pattern(20));
}

TEST_F(FileExTest, DecodedChunkOver4096BytesIsRefused) {
  // Raw chunks of 4096 and 4112 bytes decoded by a copying filter: the first
  // fits the read-ahead, the second would be 4112 plain bytes.
  Bytes disk;
  const Bytes fits = Pattern(4096, 7);
  const Bytes tooLong = Pattern(4112, 8);
  for (const Bytes *chunk : {&fits, &tooLong}) {
    disk.push_back(static_cast<uint8_t>(chunk->size() & 0xFF));
    disk.push_back(static_cast<uint8_t>(chunk->size() >> 8));
    disk.insert(disk.end(), chunk->begin(), chunk->end());
  }
  WriteDisk(disk);

  CFileEx file;
  ASSERT_TRUE(file.Open(m_path, CFile::modeRead));
  // There is no tag here, so the filter is on from the first byte. A length of 4112 is valid for a
  // cipher chunk, which leaves the decoded size as the reason for refusal.
  file.SetChunkFilter(nullptr, nullptr, &CopyChunk, nullptr);
  file.EnableFilter(true);
  EXPECT_EQ(ReadPiece(file, 10000), fits);
  EXPECT_EQ(ReadPiece(file, 10000), Bytes());
}

TEST_F(FileExTest, WithoutFilterBytesPassUnchanged) {
  const Bytes data = Pattern(5000);
  {
    CFileEx file;
    ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
    Attach(file, m_key); // attached but not switched on
    file.Write(data.data(), data.size());
    file.Close();
  }
  EXPECT_EQ(DiskBytes(), data);

  CFileEx file;
  ASSERT_TRUE(file.Open(m_path, CFile::modeRead));
  file.EnableFilter(true); // switched on but no callbacks attached
  // Filtering needs both the switch and a callback; either one alone leaves the bytes as they are,
  // in the write above and in this read.
  EXPECT_EQ(ReadPiece(file, 6000), data);
}

TEST_F(FileExTest, SetChunkFilterEmptiesTheReadAhead) {
  const Bytes data = Pattern(100);
  WriteEncrypted({data});
  CFileEx file;
  OpenForReading(file, m_key);
  EXPECT_EQ(ReadPiece(file, 10), Bytes(data.begin(), data.begin() + 10));
  // The single chunk was consumed by the first read, so nothing is left in the file either.
  // Attaching also restarts the first-read rule without another EnableFilter, hence the filler.
  Attach(file, m_key); // the 90 bytes held back are dropped
  EXPECT_EQ(ReadPiece(file, 4), kFiller);
}

TEST_F(FileExTest, EncodeFailureThrowsAndKeepsTheOldFile) {
  const Bytes original = Pattern(300, 9);
  WriteDisk(original);

  CEncryption unkeyed;
  {
    CFileEx file;
    ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
    Attach(file, unkeyed);
    // The plain tag is accepted before the encode fails, so the old file has to survive a new one
    // that is already partly written.
    file.Write(kTag.data(), kTag.size());
    file.EnableFilter(true);
    const Bytes data = Pattern(5000);
    try {
      file.Write(data.data(), data.size());
      ADD_FAILURE() << "a failed encode must throw";
    } catch (const CFileException &e) {
      EXPECT_EQ(e.m_cause, CFileException::genericException);
      EXPECT_EQ(e.m_fileName, m_path);
    }
    // Gives up the new file; the path must keep its former content and the folder must hold that
    // one file.
    file.Abort();
  }
  EXPECT_EQ(DiskBytes(), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1)
      << "the temporary file must be gone";
}

TEST_F(FileExTest, EncodeFailureWithoutContextThrows) {
  CFileEx file;
  ASSERT_TRUE(file.Open(m_path, CFile::modeCreate | CFile::modeWrite));
  // The encode callback gets a null context and has to report failure, which Write turns into an
  // exception.
  file.SetChunkFilter(&CEncryption::EncryptChunk, nullptr,
                      &CEncryption::DecryptChunk, nullptr);
  file.EnableFilter(true);
  const uint8_t byte = 1;
  EXPECT_THROW(file.Write(&byte, 1), CFileException);
  file.Write(&byte, 0); // nothing to write is no failure
}

} // namespace
