//===- TeacherSnapshot.h - A teacher's settings kept for an undo -*- C++ -*-===//
//
// The teacher editor lets the user open a teacher's own settings dialog
// ("&Advanced...") before deciding on OK or Cancel; those dialogs write into
// the teacher at once. CTeacherSnapshot keeps a teacher's stored settings
// (its record in the teacher file) taken before the edit, and puts them back
// into the same object when the edit is cancelled.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <vector>

class CTeacher;

/// The stored settings of one teacher, taken at construction.
class CTeacherSnapshot {
public:
  /// Takes \p teacher's record (and what its record leaves out but its
  /// settings dialog edits: the Levenberg-Marquardt maximum mu).
  explicit CTeacherSnapshot(CTeacher &teacher);

  /// Reads the record back into the teacher.
  void Restore();

  /// The record taken.
  const std::vector<uint8_t> &Bytes() const { return m_bytes; }

  /// \p teacher's record as the teacher file holds it (without the class).
  static std::vector<uint8_t> RecordOf(CTeacher &teacher);

private:
  CTeacher &m_teacher;
  std::vector<uint8_t> m_bytes;
  double m_maxMu = 0.0;
};
