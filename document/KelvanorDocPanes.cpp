//===- KelvanorDocPanes.cpp - The document's status pane texts -----------===//
//
// The main frame asks for each pane's text at every idle update of its
// status bar; the texts are built anew each time from the document's state.
// The counts of the net's elements are read under the element lock, so that
// a growing teacher does not change the lists meanwhile.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/NetStock.h"
#include "core/NeuronNet.h"
#include "document/display/StatusTexts.h"
#include "training/TeachRunState.h"

#include <mutex>

std::string CKelvanorDoc::OnUpdateNetErrorPane() { return FormatNetErrorPane(Net().GetNetError()); }

std::string CKelvanorDoc::OnUpdateStepPane() {
  if (IsThinkRunning())
    m_stepPaneMode = 0;
  else if (IsTeachRunning())
    m_stepPaneMode = 1;
  if (m_stepPaneMode == 1)
    return FormatLessonRepPane(g_lessonRepCounter.load(), m_teacherManager.m_preparing.load());
  return FormatThinkStepPane(Net().GetThinkStepCount());
}

std::string CKelvanorDoc::OnUpdateStockPane() {
  CNetStock *stock = GetNetStock();
  return FormatStockPane(stock ? stock->GetCount() : 0);
}

std::string CKelvanorDoc::OnUpdateNetContentPane() {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  const CNeuronNet &net = Net();
  SNetContentCounts counts;
  counts.selectedNeurons = m_selectedNeurons.size();
  counts.neurons = net.GetNeurons().size();
  counts.selectedLinks = m_selectedLinks.size();
  counts.links = net.GetLinks().size();
  counts.selectedGroups = m_selectedGroups.size();
  counts.groups = net.GetGroups().size();
  return FormatNetContentPane(counts);
}

std::string CKelvanorDoc::OnUpdatePositionPane() {
  return FormatPositionPane(m_viewState.cursor.x, m_viewState.cursor.y);
}

std::string CKelvanorDoc::OnUpdateSpeedPane() {
  return FormatSpeedPane(IsTeachRunning(), g_thinkWaitTime.load(), g_teachWaitTime.load());
}
