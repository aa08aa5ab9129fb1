//===- TextFile.cpp - Buffered text-or-binary file ------------------------===//

#include "platform/TextFile.h"

#include <algorithm>
#include <cstring>

namespace {
// Keeps a read buffer and a write buffer between the caller and the base file. At most one of them
// holds bytes: reading flushes pending writes first, and writing first seeks back over what was
// read ahead. Line ends are converted between the caller and the buffers, so buffered bytes are
// counted as they stand in the file, which the position arithmetic relies on.
constexpr size_t kBufferSize = 4096;
} // namespace

CTextFile::CTextFile() : m_readBuffer(kBufferSize) {}

CTextFile::~CTextFile() {
  if (!m_isOpen || !GetTempPath().empty())
    return; // nothing open, or an unfinished safe save that the base discards
  try {
    Flush();
    CMirrorFile::Close();
  } catch (const CException &) {
    // An exception leaving a destructor would end the program, so a failed flush or close ends
    // here.
    CloseDescriptor();
  }
}

bool CTextFile::Open(const std::string &path, unsigned flags, CFileException *error) {
  if (m_isOpen)
    Abort();
  m_readPos = m_readEnd = 0;
  m_writeBuffer.clear();
  m_textMode = (flags & typeBinary) == 0;
  return CMirrorFile::Open(path, flags, error);
}

bool CTextFile::FillReadBuffer() {
  m_readPos = 0;
  m_readEnd = CFile::Read(m_readBuffer.data(), m_readBuffer.size());
  return m_readEnd > 0;
}

void CTextFile::DropReadBuffer() {
  size_t unread = m_readEnd - m_readPos;
  m_readPos = m_readEnd = 0;
  // After a block of 4096 bytes of which the caller took 100, this moves the file back by 3996, so
  // that the next write lands at 100.
  if (unread > 0)
    CFile::Seek(-int64_t(unread), current);
}

int CTextFile::GetByte() {
  if (m_readPos == m_readEnd && !FillReadBuffer())
    return -1;
  auto c = static_cast<unsigned char>(m_readBuffer[m_readPos++]);
  if (!m_textMode || c != '\r')
    return c;
  // The CR may be the last byte of one block and its LF the first of the next, so the buffer is
  // refilled before looking ahead; c already holds the CR.
  if (m_readPos == m_readEnd && !FillReadBuffer())
    return c;
  if (m_readBuffer[m_readPos] == '\n') {
    ++m_readPos;
    return '\n';
  }
  return c;
}

size_t CTextFile::Read(void *buffer, size_t count) {
  if (!m_isOpen)
    ThrowError(EBADF);
  Flush();
  auto *out = static_cast<char *>(buffer);
  size_t done = 0;
  if (m_textMode) {
    for (int c; done < count && (c = GetByte()) >= 0;)
      out[done++] = char(c);
    return done;
  }
  while (done < count) {
    if (m_readPos == m_readEnd) {
      // The buffer is empty here, so a large remainder can go straight to the caller's memory
      // without skipping or repeating bytes.
      if (count - done >= m_readBuffer.size())
        return done + CFile::Read(out + done, count - done);
      if (!FillReadBuffer())
        break;
    }
    size_t take = std::min(count - done, m_readEnd - m_readPos);
    std::memcpy(out + done, m_readBuffer.data() + m_readPos, take);
    m_readPos += take;
    done += take;
  }
  return done;
}

void CTextFile::PutRaw(const char *data, size_t count) {
  m_writeBuffer.append(data, count);
  if (m_writeBuffer.size() >= kBufferSize)
    Flush();
}

void CTextFile::Write(const void *data, size_t count) {
  if (!m_isOpen)
    ThrowError(EBADF);
  DropReadBuffer();
  const auto *in = static_cast<const char *>(data);
  if (!m_textMode) {
    PutRaw(in, count);
    return;
  }
  // Runs between LFs are passed on whole: "a\nb" goes out as "a", CR LF, "b". A CR already before
  // the LF is kept, giving CR CR LF.
  size_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    if (in[i] != '\n')
      continue;
    PutRaw(in + start, i - start);
    PutRaw("\r\n", 2);
    start = i + 1;
  }
  PutRaw(in + start, count - start);
}

bool CTextFile::ReadString(std::string &line) {
  return ReadLineUpTo(line, std::string::npos) == ELineRead::line;
}

CTextFile::ELineRead CTextFile::ReadLineUpTo(std::string &line, size_t maxLength) {
  if (!m_isOpen)
    ThrowError(EBADF);
  Flush();
  std::string text;
  int c = GetByte();
  if (c < 0)
    return ELineRead::endOfFile;
  for (; c >= 0 && c != '\n'; c = GetByte()) {
    // Tested before the byte is added, so a line of exactly maxLength bytes still passes: with a
    // limit of 3, "abc" and its LF is a line, while "abcd" is tooLong once the d is read.
    if (text.size() == maxLength)
      return ELineRead::tooLong;
    text.push_back(char(c));
  }
  line = std::move(text);
  return ELineRead::line;
}

void CTextFile::WriteString(std::string_view text) { Write(text.data(), text.size()); }

void CTextFile::WriteLine(std::string_view text) {
  WriteString(text);
  WriteString("\n");
}

uint64_t CTextFile::Seek(int64_t offset, SeekPosition from) {
  if (!m_isOpen)
    ThrowError(EBADF);
  Flush();
  // The base file is ahead of the caller by the unread bytes. With 4096 read and 100 taken, a move
  // by 10 becomes -3986 and ends at 110.
  if (from == current)
    offset -= int64_t(m_readEnd - m_readPos);
  m_readPos = m_readEnd = 0;
  return CFile::Seek(offset, from);
}

uint64_t CTextFile::GetPosition() const {
  uint64_t raw = CFile::GetPosition();
  return raw - (m_readEnd - m_readPos) + m_writeBuffer.size();
}

uint64_t CTextFile::GetLength() const {
  // Text still buffered past the file's end has not lengthened the file yet, so the position can
  // be the larger value.
  return std::max(CFile::GetLength(), GetPosition());
}

std::optional<uint64_t> CTextFile::GetReadLimit() const {
  if (!m_isOpen)
    return std::nullopt;
  uint64_t length = GetLength();
  uint64_t position = GetPosition();
  return position >= length ? 0 : length - position;
}

void CTextFile::Flush() {
  if (m_writeBuffer.empty())
    return;
  std::string pending;
  // Emptied before the write, so that text whose write throws is not written a second time by a
  // later Flush.
  pending.swap(m_writeBuffer);
  CFile::Write(pending.data(), pending.size());
}

void CTextFile::Close() {
  if (!m_isOpen)
    return;
  try {
    Flush();
  } catch (const CException &) {
    Abort();
    throw;
  }
  m_readPos = m_readEnd = 0;
  CMirrorFile::Close();
}

void CTextFile::Abort() {
  m_readPos = m_readEnd = 0;
  m_writeBuffer.clear();
  CMirrorFile::Abort();
}
