//===- LessonEditorFakes.h - The editor's window and document ---*- C++ -*-===//
//
// Stand-ins for the lesson editor's window (ILessonEditorView) and document
// (ILessonEditorHost) that count and record what the editor asks of them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "lessons/LessonEditorHost.h"
#include "lessons/LessonEditorView.h"

#include <string>
#include <vector>

class CNeuron;
class CNeuronNet;

/// A window that counts what the editor asks of it.
class CFakeView : public ILessonEditorView {
public:
  void UpdateView() override { ++updates; }
  void UpdateTitle() override { ++titles; }
  bool ApplyEdits() override {
    ++commits;
    return commitResult;
  }
  void UpdateControlStates() override { ++controlUpdates; }

  int updates = 0;
  int titles = 0;
  int commits = 0;
  int controlUpdates = 0;
  bool commitResult = true;
};

/// A document that records the editor's calls; it has a net when one is set.
class CFakeHost : public ILessonEditorHost {
public:
  CNeuronNet *GetNet() override { return net; }
  void UpdatePatternErrorViewer() override { ++viewerUpdates; }
  void ResetPatternErrorViewer() override { ++viewerResets; }
  void SelectNeurons(const std::vector<CNeuron *> &neurons) override { selected = neurons; }
  bool IsSelectedTeacherSupervised() override { return supervised; }
  bool IsCaptureBestNetOn() override { return captureBestNet; }
  std::string GetDocumentFolder() override { return "/documents"; }

  CNeuronNet *net = nullptr;
  int viewerUpdates = 0;
  int viewerResets = 0;
  std::vector<CNeuron *> selected;
  bool supervised = true;
  bool captureBestNet = false;
};
