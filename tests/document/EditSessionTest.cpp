//===- EditSessionTest.cpp - A whole edit session through the document ----===//
//
// One session as a user makes it, through the document alone: neurons placed
// with the floating neuron and added by recorded commands, connected by a
// recorded command, selected by click, rectangle and name, deleted, undone
// and redone; every status pane is read after every step.
//
//===----------------------------------------------------------------------===//

#include "document/DocTestSupport.h"

#include "core/Link.h"
#include "core/NetStock.h"
#include "core/Neuron.h"
#include "core/NeuronLayerDefinition.h"
#include "core/NeuronNet.h"
#include "document/commands/CmdAdd.h"
#include "document/commands/CmdAddAndConnect.h"
#include "document/display/StatusTexts.h"
#include "platform/RecordingDrawContext.h"

using namespace doctest;

namespace {

/// The six pane texts in the status bar's order of ids.
struct SPanes {
  std::string netError;
  std::string step;
  std::string stock;
  std::string content;
  std::string position;
  std::string speed;
};

SPanes ReadPanes(CKelvanorDoc &doc) {
  return {doc.OnUpdateNetErrorPane(), doc.OnUpdateStepPane(),     doc.OnUpdateStockPane(),
          doc.OnUpdateNetContentPane(), doc.OnUpdatePositionPane(), doc.OnUpdateSpeedPane()};
}

class EditSessionTest : public DocumentTest {
protected:
  EditSessionTest() {
    g_thinkWaitTime.store(20);
    g_teachWaitTime.store(5);
    g_lessonRepCounter.store(0);
    Net().m_displayFlags |= CNeuronNet::kShowLinks;
    Doc().SetNetStock(&m_stock);
  }
  ~EditSessionTest() override {
    g_thinkWaitTime.store(0);
    g_teachWaitTime.store(0);
  }

  /// Places a new neuron at \p point as the view does: the floating neuron,
  /// added by a recorded "Insert Neuron" command.
  CNeuron *PlaceNeuron(CPoint point) {
    EXPECT_TRUE(Doc().BeginPlaceNeuron(point));
    CNeuron *neuron = Doc().TakeFloatingNeuron();
    auto command = std::make_unique<CCmdAdd>(Doc().GetCmdContext());
    command->SetName(kUndoInsertNeuron);
    command->AddNeurons({neuron});
    command->SetFilled();
    EXPECT_TRUE(Doc().RunOneStepCommand(std::move(command)));
    return neuron;
  }

  /// Expects the panes to read as given; the net error, stock, position and
  /// speed panes as in every step of this session.
  void ExpectPanes(const char *step, const std::string &content,
                   const std::string &position = "Pos: 15000 / 15000") {
    SCOPED_TRACE(step);
    SPanes panes = ReadPanes(Doc());
    EXPECT_EQ(panes.netError, "Net Error: ?");
    EXPECT_EQ(panes.step, "Lesson Rep. No: 0");
    EXPECT_EQ(panes.stock, "Nets on Stock: " + std::to_string(m_stock.GetCount()));
    EXPECT_EQ(panes.content, content);
    EXPECT_EQ(panes.position, position);
    EXPECT_EQ(panes.speed, "Think Sleep Time [ms]:  20");
  }

  CNetStock m_stock;
  CRecordingDrawContext m_dc;
};

TEST_F(EditSessionTest, BuildSelectDeleteUndoRedo) {
  CTestView view;
  ExpectPanes("empty net", "Sel.: N: 0/0, L: 0/0, G: 0/0");

  // Build: three neurons in a row, then A connected to B and C.
  CNeuron *a = PlaceNeuron(CPoint(1000, 1000));
  CNeuron *b = PlaceNeuron(CPoint(1200, 1400));
  CNeuron *c = PlaceNeuron(CPoint(1400, 1400));
  EXPECT_EQ(GetCmdManager().GetCount(), 3);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Insert Neuron");
  EXPECT_EQ(a->GetID(), 1);
  EXPECT_EQ(c->GetID(), 3);
  ExpectPanes("three neurons", "Sel.: N: 0/3, L: 0/0, G: 0/0");

  const std::vector<CNeuron *> sources{a};
  const std::vector<CNeuron *> targets{b, c};
  auto connect = std::make_unique<CCmdAddAndConnect>(Doc().GetCmdContext());
  connect->SetSources(&sources);
  connect->SetTargets(&targets);
  connect->SetConnectMode(MCM_FULL);
  connect->SetFilled();
  ASSERT_TRUE(Doc().RunOneStepCommand(std::move(connect)));
  EXPECT_EQ(GetCmdManager().GetUndoName(), "CONNECT");
  ASSERT_EQ(a->m_outputLinks.size(), 2u);
  ExpectPanes("connected", "Sel.: N: 0/3, L: 0/2, G: 0/0");
  EXPECT_TRUE(Doc().IsModified());

  // Select by click, by rectangle (B and C and nothing else), by name.
  EXPECT_TRUE(Doc().SelectAt(CPoint(1005, 995), m_dc, false));
  EXPECT_EQ(Doc().m_selectedNeurons, std::vector<CNeuron *>{a});
  ExpectPanes("clicked A", "Sel.: N: 1/3, L: 0/2, G: 0/0");

  EXPECT_TRUE(Doc().SelectInRect(CRect(1150, 1300, 1450, 1450), m_dc));
  EXPECT_EQ(Doc().m_selectedNeurons, (std::vector<CNeuron *>{b, c}));
  ExpectPanes("rectangle over B and C", "Sel.: N: 2/3, L: 0/2, G: 0/0");

  // A rectangle around everything takes the links too.
  EXPECT_TRUE(Doc().SelectInRect(CRect(900, 900, 1500, 1500), m_dc));
  ExpectPanes("rectangle over all", "Sel.: N: 3/3, L: 2/2, G: 0/0");

  EXPECT_EQ(Doc().SelectNeuronsByName(b->m_name, false, false), 1);
  EXPECT_EQ(Doc().m_selectedNeurons, std::vector<CNeuron *>{b});
  ExpectPanes("B by name", "Sel.: N: 1/3, L: 0/2, G: 0/0");

  // The cursor moves; the view keeps its position in the document.
  Doc().ViewState().cursor = CPoint(1234, 567);
  ExpectPanes("cursor moved", "Sel.: N: 1/3, L: 0/2, G: 0/0", "Pos: 1234 / 567");
  Doc().ViewState().cursor = CPoint(15000, 15000);

  // Delete B with its link, undo, redo.
  EXPECT_TRUE(Doc().OnUpdateEditDelete());
  Doc().OnEditDelete();
  EXPECT_EQ(GetCmdManager().GetUndoName(), "DELETE");
  ExpectPanes("B deleted", "Sel.: N: 0/2, L: 0/1, G: 0/0");
  EXPECT_EQ(a->m_outputLinks.size(), 1u);

  EXPECT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_DONE);
  EXPECT_EQ(GetCmdManager().GetRedoName(), "DELETE");
  ExpectPanes("delete undone", "Sel.: N: 0/3, L: 0/2, G: 0/0");
  EXPECT_EQ(Net().GetNeurons(), (std::vector<CNeuron *>{a, b, c}));

  EXPECT_EQ(GetCmdManager().Redo(1), CCmdManager::CMR_DONE);
  ExpectPanes("delete redone", "Sel.: N: 0/2, L: 0/1, G: 0/0");

  // Undo everything: the delete, the connection and the three insertions.
  EXPECT_EQ(GetCmdManager().Undo(5), CCmdManager::CMR_DONE);
  ExpectPanes("all undone", "Sel.: N: 0/0, L: 0/0, G: 0/0");
  EXPECT_EQ(GetCmdManager().GetUndoName(), "");
  EXPECT_EQ(GetCmdManager().Undo(1), CCmdManager::CMR_NOT_ENOUGH_COMMANDS);

  // And redo it all.
  EXPECT_EQ(GetCmdManager().Redo(5), CCmdManager::CMR_DONE);
  ExpectPanes("all redone", "Sel.: N: 0/2, L: 0/1, G: 0/0");
  EXPECT_EQ(Net().GetNeurons(), (std::vector<CNeuron *>{a, c}));

  // A net on the stock shows in its pane.
  m_stock.AddNet(&Net(), "session", "");
  ExpectPanes("stocked", "Sel.: N: 0/2, L: 0/1, G: 0/0");

  view.Pump();
  EXPECT_GT(view.GetRedrawAreaCount(), 0u) << "the views were told what to redraw";
}

TEST_F(EditSessionTest, ThePanesFollowTheRuns) {
  Net().SetNetError(0.25);
  EXPECT_EQ(Doc().OnUpdateNetErrorPane(), "Net Error:  0.25");
  Doc().m_stepPaneMode = 0;
  EXPECT_EQ(Doc().OnUpdateStepPane(), "Think Step No: 0");
  Doc().SetNetStock(nullptr);
  EXPECT_EQ(Doc().OnUpdateStockPane(), "Nets on Stock: 0");
  Doc().TeacherManager().m_preparing.store(true);
  Doc().m_stepPaneMode = 1;
  EXPECT_EQ(Doc().OnUpdateStepPane(), "Preparing Multi Threading...");
  Doc().TeacherManager().m_preparing.store(false);
}

} // namespace
