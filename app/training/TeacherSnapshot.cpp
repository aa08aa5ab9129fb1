//===- TeacherSnapshot.cpp - A teacher's settings kept for an undo --------===//

#include "app/training/TeacherSnapshot.h"

#include "platform/Archive.h"
#include "platform/File.h"
#include "training/StandardLMTeacher.h"
#include "training/Teacher.h"

// Keeps a teacher's settings by serialising it into memory and later reading the same bytes back
// into the same object, which must therefore outlive the snapshot.
std::vector<uint8_t> CTeacherSnapshot::RecordOf(CTeacher &teacher) {
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    teacher.Serialize(ar);
    // The archive is closed before the bytes are taken, so that nothing is left in its buffer.
    ar.Close();
  }
  return file.TakeData();
}

CTeacherSnapshot::CTeacherSnapshot(CTeacher &teacher)
    : m_teacher(teacher), m_bytes(RecordOf(teacher)) {
  if (auto *lm = dynamic_cast<CLMTeacherCommon *>(&teacher))
    m_maxMu = lm->m_maxMu;
}

void CTeacherSnapshot::Restore() {
  CMemFile file(m_bytes);
  CArchive ar(&file, CArchive::load);
  // The record holds no class information, so the schema is set by hand before Serialize reads.
  ar.SetObjectSchema(CTeacher::kSchema);
  m_teacher.Serialize(ar);
  ar.Close();
  if (auto *lm = dynamic_cast<CLMTeacherCommon *>(&m_teacher))
    lm->m_maxMu = m_maxMu;
}
