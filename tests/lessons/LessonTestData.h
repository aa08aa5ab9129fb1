//===- LessonTestData.h - A small lesson and its record ---------*- C++ -*-===//
//
// A small lesson used by the lesson tests, and its record bytes built from the
// record tables with ByteBuilder, independently of the code under test.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/Lesson.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

/// The record of a lesson "L" / "c" with input "x", outputs "y", "z" and
/// two patterns, built from the record tables.
inline ByteBuilder SmallLessonRecord(bool outDataDisabled, bool withVersion = true) {
  ByteBuilder b;
  b.Str("L").Str("c");
  b.Count(2);
  b.NewClass("CInOutSet", 3).Str("p1").Str("---").Count(1).F64(0.5).Count(2).F64(1.0).F64(-1.0);
  b.ClassRef(1).Str("p2").Str("note").Count(1).F64(-0.25).Count(2).F64(0.0).F64(2.0);
  b.Count(1).Str("x").Count(2).Str("y").Str("z");
  if (withVersion)
    b.I32(3).U8(outDataDisabled ? 1 : 0);
  return b;
}

/// The lesson whose record SmallLessonRecord builds.
inline std::unique_ptr<CLesson> SmallLesson() {
  auto lesson = std::make_unique<CLesson>();
  lesson->SetName("L");
  lesson->SetComment("c");
  lesson->SetInputCount(1);
  lesson->SetOutputCount(2);
  lesson->GetNames().SetInputName(0, "x");
  lesson->GetNames().SetOutputName(0, "y");
  lesson->GetNames().SetOutputName(1, "z");
  lesson->SetSize(2);
  CInOutSet *p1 = lesson->GetPattern(0);
  p1->SetName("p1");
  p1->SetInput(0, 0.5);
  p1->SetOutput(0, 1.0);
  p1->SetOutput(1, -1.0);
  CInOutSet *p2 = lesson->GetPattern(1);
  p2->SetName("p2");
  p2->SetComment("note");
  p2->SetInput(0, -0.25);
  p2->SetOutput(1, 2.0);
  return lesson;
}

/// A fresh folder, removed with its contents when the object goes.
class CTempFolder {
public:
  CTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvlesson-XXXXXX").string();
    if (::mkdtemp(pattern.data()))
      m_path = pattern;
    else
      ADD_FAILURE() << "cannot create a temporary folder";
  }
  ~CTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  CTempFolder(const CTempFolder &) = delete;
  CTempFolder &operator=(const CTempFolder &) = delete;

  /// The path of \p name in the folder.
  std::string Path(const std::string &name) const { return (m_path / name).string(); }
  /// The number of entries in the folder (temporary files of failed saves
  /// must not stay behind).
  size_t EntryCount() const {
    size_t count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(m_path))
      ++count;
    return count;
  }

private:
  std::filesystem::path m_path;
};

/// A lesson named \p name with the given column names and rows (each row the
/// inputs, then the outputs).
inline std::unique_ptr<CLesson> MakeLessonWithRows(const std::string &name,
                                                   const std::vector<std::string> &inputs,
                                                   const std::vector<std::string> &outputs,
                                                   const std::vector<std::vector<double>> &rows) {
  auto lesson = std::make_unique<CLesson>();
  lesson->SetName(name);
  lesson->SetInputCount(inputs.size());
  lesson->SetOutputCount(outputs.size());
  for (size_t i = 0; i < inputs.size(); ++i)
    lesson->GetNames().SetInputName(int64_t(i), inputs[i]);
  for (size_t j = 0; j < outputs.size(); ++j)
    lesson->GetNames().SetOutputName(int64_t(j), outputs[j]);
  lesson->SetSize(int64_t(rows.size()));
  for (size_t p = 0; p < rows.size(); ++p) {
    CInOutSet *pattern = lesson->GetPattern(int64_t(p));
    for (size_t c = 0; c < rows[p].size(); ++c) {
      if (c < inputs.size())
        pattern->SetInput(int64_t(c), rows[p][c]);
      else
        pattern->SetOutput(int64_t(c - inputs.size()), rows[p][c]);
    }
  }
  return lesson;
}
