//===- FileEx.cpp - File with an optional chunk filter --------------------===//

#include "core/FileEx.h"

#include "platform/Exceptions.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace {
/// Bytes of the chunk length in front of every chunk.
constexpr size_t kHeaderSize = 2;
/// What a failed first filtered read delivers: byte i is the low byte of
/// 0xEDCBA987 shifted right by i bits.
constexpr uint8_t kFiller[4] = {0x87, 0xC3, 0x61, 0x30};
} // namespace

// The frame buffer holds the length header and the encoded bytes side by side, so FilteredWrite
// can hand over a whole chunk in one write.
CFileEx::CFileEx()
    : m_frame(new uint8_t[kHeaderSize + kCipherBufferSize]),
      m_plain(new uint8_t[kCipherBufferSize]), m_readAhead(kPlainChunkSize) {}

CFileEx::~CFileEx() {
  // Leave no decoded bytes behind in freed memory.
  OPENSSL_cleanse(m_plain.get(), kCipherBufferSize);
}

void CFileEx::SetChunkFilter(ChunkFilter encode, void *encodeContext,
                             ChunkFilter decode, void *decodeContext) {
  m_encode = encode;
  m_encodeContext = encodeContext;
  m_decode = decode;
  m_decodeContext = decodeContext;
  // Bytes decoded by the previous filter must not reach readers of the new one.
  m_readAhead.Clear();
  m_delivered = false;
  m_fillerGiven = 0;
}

// Restarts the filler but, unlike SetChunkFilter, keeps the read-ahead: decoded bytes not yet read
// are still delivered once the filter is on again.
void CFileEx::EnableFilter(bool on) {
  m_filterOn = on;
  m_delivered = false;
  m_fillerGiven = 0;
}

size_t CFileEx::Read(void *buffer, size_t count) {
  if (m_filterOn && m_decode)
    return FilteredRead(static_cast<uint8_t *>(buffer), count);
  return CMirrorFile::Read(buffer, count);
}

void CFileEx::Write(const void *data, size_t count) {
  if (m_filterOn && m_encode) {
    FilteredWrite(static_cast<const uint8_t *>(data), count);
    return;
  }
  CMirrorFile::Write(data, count);
}

void CFileEx::FilteredWrite(const uint8_t *data, size_t count) {
  uint8_t *cipher = m_frame.get() + kHeaderSize;
  size_t done = 0;
  while (done < count) {
    const size_t take = std::min(count - done, kPlainChunkSize);
    const int length = m_encode(data + done, static_cast<int>(take), cipher,
                                m_encodeContext);
    // A length of zero counts as failure too. When a later chunk fails, the earlier ones have
    // already been written.
    if (length <= 0 || static_cast<size_t>(length) > kCipherBufferSize)
      throw CFileException(CFileException::genericException, GetFilePath());
    // Low byte first, as ReadChunk expects: a length of 300 is stored as 44, 1 and read back as 44
    // + 256 * 1.
    m_frame[0] = static_cast<uint8_t>(length & 0xFF);
    m_frame[1] = static_cast<uint8_t>(length >> 8);
    CMirrorFile::Write(m_frame.get(), kHeaderSize + static_cast<size_t>(length));
    done += take;
  }
}

std::optional<uint64_t> CFileEx::GetReadLimit() const {
  std::optional<uint64_t> raw = CMirrorFile::GetReadLimit();
  if (!raw || !m_filterOn || m_decode == nullptr)
    return raw;
  // Filler can only come while no decoded byte has been delivered; after one filler byte, three
  // are left. The raw part of the sum still counts headers and encoded bytes, not decoded ones.
  const uint64_t fillerLeft = m_delivered ? 0 : sizeof(kFiller) - m_fillerGiven;
  return *raw + m_readAhead.GetCount() + fillerLeft;
}

// Repeats short reads until count is reached, so a smaller result means that the file returned no
// more bytes.
size_t CFileEx::ReadRaw(uint8_t *buffer, size_t count) {
  size_t done = 0;
  while (done < count) {
    const size_t got = CMirrorFile::Read(buffer + done, count - done);
    if (got == 0)
      break;
    done += got;
  }
  return done;
}

// Returns false alike for the end of the file, a truncated chunk, a bad length and a failed
// decode. The bytes consumed so far are not put back. A chunk that decodes to nothing returns
// true, and FilteredRead goes on to the next.
bool CFileEx::ReadChunk() {
  uint8_t *cipher = m_frame.get() + kHeaderSize;
  if (ReadRaw(m_frame.get(), kHeaderSize) < kHeaderSize)
    return false;
  const size_t length = m_frame[0] + 256u * m_frame[1];
  if (length > kCipherBufferSize)
    return false;
  if (ReadRaw(cipher, length) < length)
    return false;
  const int plain = m_decode(cipher, static_cast<int>(length), m_plain.get(),
                             m_decodeContext);
  if (plain < 0 || static_cast<size_t>(plain) > kPlainChunkSize)
    return false;
  // The read-ahead is empty here, so a whole chunk always fits.
  return m_readAhead.Put(m_plain.get(), static_cast<size_t>(plain)) ==
         static_cast<size_t>(plain);
}

size_t CFileEx::FilteredRead(uint8_t *buffer, size_t count) {
  // Leftovers of the last chunk go out first. ReadChunk runs only while the request is unfilled,
  // that is, after Get has drained the read-ahead.
  size_t delivered = m_readAhead.Get(buffer, count);
  while (delivered < count && ReadChunk())
    delivered += m_readAhead.Get(buffer + delivered, count - delivered);

  if (delivered > 0) {
    // Any decoded byte rules out the filler from here on, so a later read that finds nothing
    // returns 0.
    m_delivered = true;
    return delivered;
  }
  // The filler comes once, then the filtered data has ended.
  if (count == 0 || m_delivered || m_fillerGiven == sizeof(kFiller))
    return 0;
  // The filler may be spread over several small reads: with count 3, the first gives 0x87, 0xC3,
  // 0x61, the second 0x30 and the third returns 0.
  const size_t filler = std::min(count, sizeof(kFiller) - m_fillerGiven);
  std::copy_n(kFiller + m_fillerGiven, filler, buffer);
  m_fillerGiven += filler;
  return filler;
}
