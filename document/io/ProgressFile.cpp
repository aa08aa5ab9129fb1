//===- ProgressFile.cpp - A net file that reports its progress ------------===//

#include "document/io/ProgressFile.h"

#include "platform/Exceptions.h"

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
