//===- TeacherRecordBytes.h - The common teacher record in tests -*- C++ -*-===//
//
// The bytes CTeacher writes (and reads) at the start of every teacher record,
// for a teacher whose settings SetCommonTeacherValues gave: name, 2 pattern
// repetitions, 3 lesson repetitions, learning rate 0.25, target net error
// 0.01, batch, re-apply pattern, use lesson, no WebLink remote control,
// WebLink sync and wait for WebLink data on, no net reset before a lesson, no
// renaming of winners; the pattern selection and the on-the-fly net error as
// given. Also the RPROP parameters as the RPROP teachers store them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "tests/support/ByteBuilder.h"
#include "training/RPropTeacher.h"
#include "training/Teacher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

/// The common record of class \p className in \p schema (numbers float32
/// unless the schema is 8; the fields an older schema lacks left out).
inline ByteBuilder CommonTeacherRecord(const std::string &className, unsigned schema,
                                       const std::string &name,
                                       uint8_t patternSelect = ORDERED,
                                       bool onTheFlyNetError = false) {
  ByteBuilder b;
  b.NewClass(className, schema).Str(name).I32(2).I32(3);
  const bool asFloat = schema != 8;
  b.Real(0.25, asFloat).Real(0.01, asFloat).U8(1);
  if (schema < 2 || schema > 8)
    return b;
  b.U8(1).U8(1).U8(0).U8(1).U8(1);
  if (schema >= 3)
    b.U8(patternSelect);
  if (schema >= 5)
    b.U8(0);
  if (schema >= 6)
    b.U8(0);
  if (schema >= 7)
    b.U8(onTheFlyNetError ? 1 : 0);
  return b;
}

/// Gives \p t the values CommonTeacherRecord writes.
inline void SetCommonTeacherValues(CTeacher &t, const std::string &name,
                                   uint8_t patternSelect = ORDERED,
                                   bool onTheFlyNetError = false) {
  t.m_name = name;
  t.m_patternReps = 2;
  t.m_lessonReps = 3;
  t.m_learnRate = 0.25;
  t.m_targetNetError = 0.01;
  t.m_batch = true;
  t.m_reapplyPattern = true;
  t.m_useLesson = true;
  t.m_weblinkRemoteControl = false;
  t.m_weblinkSync = true;
  t.m_waitForWeblinkData = true;
  t.m_patternSelect = patternSelect;
  t.m_resetNetBeforeLesson = false;
  t.m_renameWinners = false;
  t.m_onTheFlyNetError = onTheFlyNetError;
}

/// Appends the five RPROP parameters of \p params as float64 (initial,
/// minimum and maximum step, eta plus, eta minus).
inline void AppendRPropParams(ByteBuilder &b, const SRPropParams &params) {
  b.F64(params.initialStep).F64(params.minStep).F64(params.maxStep).F64(params.etaPlus);
  b.F64(params.etaMinus);
}

/// Expects every RPROP parameter of \p actual to equal that of \p expected.
inline void ExpectSameRPropParams(const SRPropParams &actual, const SRPropParams &expected) {
  EXPECT_EQ(actual.initialStep, expected.initialStep);
  EXPECT_EQ(actual.minStep, expected.minStep);
  EXPECT_EQ(actual.maxStep, expected.maxStep);
  EXPECT_EQ(actual.etaPlus, expected.etaPlus);
  EXPECT_EQ(actual.etaMinus, expected.etaMinus);
}
