// The recorded move of a drag: one "MOVE" over the selection and the links
// attached to it, so that every step, its undo and its redo redraw the links
// where they were and where they go (no link fragments stay on the canvas).

#include "document/DocEditSupport.h"

#include "core/Link.h"
#include "core/Neuron.h"
#include "document/undo/CmdContext.h"
#include "document/undo/CmdManager.h"
#include "support/NetBuilder.h"

#include <gtest/gtest.h>

namespace {

/// Remembers the areas of every redraw request.
class CAreaView : public runtest::CTestView {
public:
  std::vector<CRect> m_areas;

protected:
  void OnReceived(SAppMessage &message) override {
    if (auto *areas = message.PayloadAs<CRedrawAreas>())
      m_areas.insert(m_areas.end(), areas->m_areas.begin(), areas->m_areas.end());
  }
};

class MoveSelectionTest : public doctest::DocEditTest {};

/// Whether one of \p areas covers the whole of \p link's drawing.
bool Covers(const std::vector<CRect> &areas, const CLink &link) {
  CRect drawn;
  link.GetRect(drawn);
  for (const CRect &area : areas)
    if (area.left <= drawn.left && area.right >= drawn.right && area.top <= drawn.top &&
        area.bottom >= drawn.bottom)
      return true;
  return false;
}

TEST_F(MoveSelectionTest, DragStepsUndoAndRedoRedrawTheAttachedLinks) {
  CNeuron *a = AddNeuron("A", {1000, 1000});
  CNeuron *b = AddNeuron("B", {4000, 1000});
  CLink *link = CNetBuilder(Net()).Link(a, b);
  Select({a});
  CAreaView view;

  ASSERT_TRUE(Doc().MoveSelection(CSize(0, 600)));
  ASSERT_TRUE(Doc().MoveSelection(CSize(0, 600)));
  Doc().EndCommand(true);
  EXPECT_EQ(a->GetPosition(), CPoint(1000, 2200));
  EXPECT_EQ(GetCmdManager().GetUndoName(), "MOVE");
  view.Pump();
  EXPECT_TRUE(Covers(view.m_areas, *link)) << "the link is redrawn where the step took it";

  view.m_areas.clear();
  Doc().OnUndo();
  EXPECT_EQ(a->GetPosition(), CPoint(1000, 1000)) << "one undo takes the whole drag back";
  view.Pump();
  EXPECT_TRUE(Covers(view.m_areas, *link)) << "the undo redraws the link where it is again";

  view.m_areas.clear();
  Doc().OnRedo();
  EXPECT_EQ(a->GetPosition(), CPoint(1000, 2200));
  view.Pump();
  EXPECT_TRUE(Covers(view.m_areas, *link));
}

TEST_F(MoveSelectionTest, WhileAnotherCommandIsRecordedTheMoveIsNotRecorded) {
  CNeuron *a = AddNeuron("A", {1000, 1000});
  Select({a});
  ASSERT_TRUE(Doc().BeginChangeProperties({a}, {}, {}, "EDIT PROPERTIES"));
  ASSERT_TRUE(Doc().MoveSelection(CSize(100, 0)));
  EXPECT_EQ(a->GetPosition(), CPoint(1100, 1000));
  Doc().EndChangeProperties(true);
  EXPECT_EQ(GetCmdManager().GetCount(), 0);
}

TEST_F(MoveSelectionTest, NothingSelectedMovesNothing) {
  AddNeuron("A", {1000, 1000});
  Select({});
  EXPECT_FALSE(Doc().MoveSelection(CSize(100, 0)));
  EXPECT_EQ(Doc().GetCmdInProgress(), nullptr);
}

} // namespace
