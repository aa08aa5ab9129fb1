//===- ProgressFile.cpp - A net file that reports its progress ------------===//

#include "document/io/ProgressFile.h"

#include "platform/Exceptions.h"

#include <algorithm>

// Turns the bytes passed on and the stages reached into one figure of work done; a read first
// checks for a stop request.
void CFileProgress::PlanReading(uint64_t bytes, uint32_t parts) {
  m_readBytes = bytes;
  m_readParts = std::min(parts, kWholeWork - 1);
}

void CFileProgress::ReachWork(uint32_t parts) {
  parts = std::min(parts, kWholeWork);
  uint32_t reached = m_reached.load();
  while (reached < parts) {
    // A failed exchange reloads reached, so the loop ends without telling the watcher once another
    // thread has come as far.
    if (m_reached.compare_exchange_weak(reached, parts)) {
      if (m_watch)
        m_watch(parts);
      return;
    }
  }
}

uint32_t CFileProgress::GetWorkDone() const {
  uint32_t reading = 0;
  if (m_readBytes > 0) {
    const uint64_t bytes = std::min(GetDone(), m_readBytes);
    // With 200 bytes planned as 580 parts, 50 bytes read give 50 * 580 / 200 = 145.
    reading = uint32_t(bytes * m_readParts / m_readBytes);
  }
  return std::max(reading, m_reached.load());
}

size_t CProgressFile::Read(void *buffer, size_t count) {
  if (m_progress && m_progress->IsStopRequested())
    throw CFileException(CFileException::genericException, GetFilePath());
  const size_t read = CFileEx::Read(buffer, count);
  if (m_progress)
    m_progress->AddDone(read);
  return read;
}

void CProgressFile::Write(const void *data, size_t count) {
  CFileEx::Write(data, count);
  if (m_progress)
    m_progress->AddDone(count);
}
