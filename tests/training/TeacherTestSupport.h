//===- TeacherTestSupport.h - Small nets, lessons and teachers for base tests -*- C++ -*-===//
//
// A two-neuron net ("In" -> "Out") with a lesson whose columns fit it, a
// teacher that records the patterns it is asked to teach, and a temporary
// folder for teacher files.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronNet.h"
#include "lessons/Lesson.h"
#include "tests/support/FileBytes.h"
#include "tests/support/NetBuilder.h"
#include "training/Teacher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

/// A teacher that records TeachPattern calls; it can stop the pass after a
/// number of patterns, fail at one index, and counts ApplyBatchChanges.
class CRecordingTeacher : public CTeacher {
public:
  int TeachPattern(int64_t index) override {
    m_taught.push_back(index);
    if (index == m_failAt)
      return m_failCode;
    if (m_stopAfter > 0 && int64_t(m_taught.size()) >= m_stopAfter)
      m_stopRequest.store(true);
    return TR_OK;
  }
  void ApplyBatchChanges() override { ++m_batchApplied; }
  bool IsSupervised() const override { return m_supervised; }

  std::vector<int64_t> m_taught;
  int64_t m_stopAfter = 0; ///< set the stop request after this many patterns (0: never)
  int64_t m_failAt = -1;   ///< index whose TeachPattern fails
  int m_failCode = TR_OK;
  int m_batchApplied = 0;
  bool m_supervised = true;
};

/// A lesson with one input and one output column named \p inName and
/// \p outName and \p size patterns (input i, output 0.25 * i, name "p<i>").
inline std::unique_ptr<CLesson> MakeLesson(int64_t size, const std::string &inName = "In",
                                           const std::string &outName = "Out") {
  auto lesson = std::make_unique<CLesson>();
  lesson->SetInputCount(1);
  lesson->SetOutputCount(1);
  lesson->GetNames().SetInputName(0, inName);
  lesson->GetNames().SetOutputName(0, outName);
  lesson->SetSize(size);
  for (int64_t i = 0; i < size; ++i) {
    CInOutSet *pattern = lesson->GetPattern(i);
    pattern->SetName("p" + std::to_string(i));
    pattern->SetInput(0, double(i));
    pattern->SetOutput(0, 0.25 * double(i));
  }
  return lesson;
}

/// A net "In" -> "Out" and a lesson of \p size patterns that fits it, with
/// \p teacher set up to teach the whole lesson.
struct STeachSetup {
  explicit STeachSetup(CTeacher &teacher, int64_t size = 5) : lesson(MakeLesson(size)) {
    CNetBuilder builder(net);
    in = builder.Neuron(NT_INPUT, "In", CPoint(1000, 1000));
    out = builder.Neuron(NT_OUTPUT, "Out", CPoint(1000, 2000));
    builder.Link(in, out, 0.5);
    teacher.m_net = &net;
    teacher.m_lesson = lesson.get();
    teacher.m_netErrLesson = lesson.get();
    teacher.m_trainFirst = 0;
    teacher.m_trainLast = size - 1;
    teacher.m_netErrFirst = 0;
    teacher.m_netErrLast = size - 1;
  }
  CNeuronNet net;
  std::unique_ptr<CLesson> lesson;
  CNeuron *in = nullptr;
  CNeuron *out = nullptr;
};

/// A fresh folder, removed with its contents when the object goes.
class CTeacherTempFolder {
public:
  CTeacherTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvteach-XXXXXX").string();
    if (::mkdtemp(pattern.data()))
      m_path = pattern;
    else
      ADD_FAILURE() << "cannot create a temporary folder";
  }
  ~CTeacherTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  CTeacherTempFolder(const CTeacherTempFolder &) = delete;
  CTeacherTempFolder &operator=(const CTeacherTempFolder &) = delete;

  /// The path of \p name in the folder.
  std::string Path(const std::string &name) const { return m_path + "/" + name; }
  const std::string &Folder() const { return m_path; }

private:
  std::string m_path;
};

