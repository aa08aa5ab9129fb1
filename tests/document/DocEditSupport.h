//===- DocEditSupport.h - Editing commands on the document's net -*- C++ -*-===//
//
// The fixture of the document's editing command tests: the document of
// DocumentTest with helpers that set the selected and extra-selected marks
// the way the user does, a view to receive the redraws and the messages,
// and the undo/redo round trip through the document's menu commands, which
// compares the net's record byte for byte.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/CmdTestSupport.h"
#include "document/DocTestSupport.h"
#include "document/EditSettings.h"

#include <initializer_list>
#include <vector>

namespace doctest {

/// Restores a process-wide setting when the test ends.
template <class T> class CSettingGuard {
public:
  explicit CSettingGuard(std::atomic<T> &setting) : m_setting(setting), m_saved(setting.load()) {}
  ~CSettingGuard() { m_setting.store(m_saved); }
  CSettingGuard(const CSettingGuard &) = delete;
  CSettingGuard &operator=(const CSettingGuard &) = delete;

private:
  std::atomic<T> &m_setting;
  T m_saved;
};

class DocEditTest : public DocumentTest {
protected:
  /// Links are shown, as in a new net of the program.
  DocEditTest() { Net().m_displayFlags |= CNeuronNet::kShowLinks; }

  /// Selects exactly \p elements (and nothing else).
  void Select(std::initializer_list<CGraphObj *> elements) {
    Doc().SetSelection(CGraphObjList(elements));
  }
  /// Makes \p elements the extra selection (the selection is kept).
  void ExtraSelect(std::initializer_list<CGraphObj *> elements) {
    for (CGraphObj *element : elements)
      element->m_extraSelected = true;
    Doc().UpdateSelection();
  }
  /// The net's record. The record holds the structure analysis, which an
  /// undo or redo drops; the net is analysed first so that records of equal
  /// nets are equal.
  std::vector<uint8_t> Bytes() {
    Net().AnalyseStructure(nullptr, false);
    return NetBytes(Net());
  }

  /// The net changed from \p before by the last recorded command: undo gives
  /// \p before back byte for byte, redo the changed net, three times over.
  void ExpectUndoRedoRoundTrip(const std::vector<uint8_t> &before) {
    const std::vector<uint8_t> after = Bytes();
    EXPECT_NE(after, before) << "the command changed nothing";
    for (int cycle = 0; cycle < 3; ++cycle) {
      SCOPED_TRACE(testing::Message() << "cycle " << cycle);
      ASSERT_TRUE(Doc().OnUpdateUndo());
      Doc().OnUndo();
      EXPECT_EQ(GetCmdManager().GetLastResult(), CCmdManager::CMR_DONE);
      EXPECT_TRUE(Bytes() == before) << "undo gave another record";
      ASSERT_TRUE(Doc().OnUpdateRedo());
      Doc().OnRedo();
      EXPECT_EQ(GetCmdManager().GetLastResult(), CCmdManager::CMR_DONE);
      EXPECT_TRUE(Bytes() == after) << "redo gave another record";
    }
  }

  CTestView m_view;
};

} // namespace doctest
