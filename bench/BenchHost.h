//===- BenchHost.h - The document as the benchmarks' runs see it -*- C++ -*-===//
#pragma once

#include "lessons/LessonEditor.h"
#include "lessons/LessonEditorHost.h"
#include "training/TeachHost.h"

#include <string>
#include <vector>

class CNeuronNet;

/// The program's document as a think or teach run sees it: the net and a
/// lesson editor whose window is closed (so a think over a lesson goes
/// pattern by pattern, as in the program).
class CBenchHost : public ITeachHost, public ILessonEditorHost {
public:
  explicit CBenchHost(CNeuronNet &net) : m_net(net) {}
  CNeuronNet *GetNet() override { return &m_net; }
  CLessonEditor *GetLessonEditor() override { return &m_editor; }
  bool IsCaptureBestNetOn() override { return false; }
  void UpdatePatternErrorViewer() override {}
  void ResetPatternErrorViewer() override {}
  void SelectNeurons(const std::vector<CNeuron *> &) override {}
  bool IsSelectedTeacherSupervised() override { return true; }
  std::string GetDocumentFolder() override { return {}; }

private:
  CNeuronNet &m_net;
  CLessonEditor m_editor{this};
};
