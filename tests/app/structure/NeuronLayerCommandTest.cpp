// "Neuron Layer...": the layer dialog over the selection, the random and the
// grouped connection dialogs behind it, and the layer inserted into the
// real document, driven through the program's dialogs offscreen.

#include "app/common/AuxAppSettings.h"
#include "app/dialogs/RandomConnectDlg.h"
#include "app/structure/MatrixConnectDlg.h"
#include "app/structure/NeuronLayerCommand.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronLayerDefinition.h"
#include "core/NeuronNet.h"
#include "document/DocTestSupport.h"
#include "document/display/StatusTexts.h"
#include "tests/app/AppTestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Runs the layer command against a live document and checks what it leaves behind: neuron and link
// counts, undo state, message boxes and the stored layer definition. A test selects neurons,
// queues answers for the coming dialogs, calls OnNeuronLayer() and then inspects the net. Answers
// have to be queued before the command, in the order the dialogs open, because the command does
// not return until they are closed. The stored definition is shared by the tests, so the fixture
// copies it when built and puts it back when destroyed.
class NeuronLayerCommandTest : public doctest::DocumentTest {
protected:
  NeuronLayerCommandTest() { m_saved.CopyFrom(GetAuxAppSettings().m_layerDefinition); }
  ~NeuronLayerCommandTest() override {
    GetAuxAppSettings().m_layerDefinition.CopyFrom(m_saved);
  }

  /// Selects rows of neurons: \p rows[r] neurons in row r, 100 apart.
  std::vector<CNeuron *> SelectRows(std::initializer_list<int> rows) {
    std::vector<CNeuron *> neurons;
    int y = 1000;
    for (int count : rows) {
      // Names run on across rows while x restarts: {3, 3, 2} puts s6 at (1000, 1200) and s7 at
      // (1100, 1200), which leaves the third place of the last row empty.
      for (int c = 0; c < count; ++c)
        neurons.push_back(AddNeuron("s" + std::to_string(neurons.size()),
                                    CPoint(1000 + 100 * c, y)));
      y += 100;
    }
    Doc().SetSelection(CGraphObjList(neurons.begin(), neurons.end()));
    return neurons;
  }

  /// The program's dialogs, the random one included.
  static SNeuronLayerDialogs ProgramDialogs() {
    SNeuronLayerDialogs dialogs = MakeNeuronLayerDialogs({}, nullptr);
    dialogs.randomLinks = []() -> std::optional<uint32_t> {
      CRandomConnectDlg dialog;
      // A cancelled dialog gives an empty optional rather than a number, so the command can tell
      // it apart from a chosen link count.
      if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
      return uint32_t(dialog.GetValue());
    };
    return dialogs;
  }

  /// Answers the layer dialog: scheme \p scheme, mode \p mode, counts
  /// \p countX x \p countY (typed while manual), then OK.
  static void AnswerLayerDialog(int scheme, int mode, const char *countX = "2",
                                const char *countY = "1") {
    // The arguments are captured by value because the answer runs later, when the command opens
    // the dialog and this helper has already returned. The two count pointers are copied as
    // pointers, so callers must pass text that lives that long, such as literals.
    AnswerNextDialog([=](QWidget *modal) {
      auto *dialog = qobject_cast<CDefineNeuronLayerDlg *>(modal);
      ASSERT_NE(dialog, nullptr);
      dialog->SchemeButton(scheme)->click();
      dialog->ModeButton(mode)->click();
      // In auto mode the counts are computed from the selection, so countX and countY are ignored
      // there.
      if (mode == NLCM_MANUAL) {
        dialog->Fields().countX->setText(countX);
        dialog->Fields().countY->setText(countY);
      }
      dialog->accept();
    });
  }

  CNeuronLayerDefinition m_saved;
  doctest::CTestView m_view;
};

TEST_F(NeuronLayerCommandTest, OfferedForSelectedNeuronsWhileIdle) {
  EXPECT_FALSE(OnUpdateNeuronLayer(Doc()));
  SelectRows({1});
  EXPECT_TRUE(OnUpdateNeuronLayer(Doc()));
  // The selection is unchanged, so the refusal below comes from the running script alone.
  doctest::CScriptRunning script;
  EXPECT_FALSE(OnUpdateNeuronLayer(Doc()));
}

TEST_F(NeuronLayerCommandTest, RaggedSelectionIsNamedAndCancelInsertsNothing) {
  SelectRows({3, 3, 2});
  std::string text;
  // Both start as true so that the checks below fail if the answer never ran.
  bool oneToOne = true, grouped = true;
  AnswerNextDialog([&](QWidget *modal) {
    auto *dialog = qobject_cast<CDefineNeuronLayerDlg *>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Insert Neuron Layer");
    text = dialog->SelectionText()->text().toStdString();
    oneToOne = dialog->SchemeButton(MCM_1_1)->isEnabled();
    grouped = dialog->SchemeButton(MCM_GROUPED)->isEnabled();
    dialog->reject();
  });
  OnNeuronLayer(Doc(), ProgramDialogs());
  // Eight neurons in three rows, the longest with three, are reported as 3 x 3; the missing ninth
  // makes the shape non-rectangular.
  EXPECT_NE(text.find("Dimensions of current selection: 3 x 3 (Non-Rect)"), std::string::npos)
      << text;
  EXPECT_FALSE(oneToOne);
  EXPECT_FALSE(grouped);
  EXPECT_EQ(Net().GetNeurons().size(), 8u);
  EXPECT_FALSE(Doc().OnUpdateUndo());
}

TEST_F(NeuronLayerCommandTest, RandomAsksForTheLinksAndKeepsTheDefinitionUsed) {
  const std::vector<CNeuron *> sources = SelectRows({3});
  AnswerLayerDialog(MCM_RAND, NLCM_MANUAL, "4", "2");
  AnswerNextDialog([](QWidget *modal) {
    ASSERT_NE(dynamic_cast<CRandomConnectDlg *>(modal), nullptr);
    qobject_cast<QDialog *>(modal)->reject();
  });
  OnNeuronLayer(Doc(), ProgramDialogs());
  EXPECT_EQ(Net().GetNeurons().size(), 3u) << "cancelling the random dialog inserts nothing";
  // The layer dialog was accepted with MCM_RAND, yet the stored definition must not follow until a
  // layer has really been inserted.
  EXPECT_EQ(GetAuxAppSettings().m_layerDefinition.m_connectMode, m_saved.m_connectMode);

  AnswerLayerDialog(MCM_RAND, NLCM_MANUAL, "4", "2");
  AnswerNextDialog([](QWidget *modal) { qobject_cast<QDialog *>(modal)->accept(); }); // 1 link
  OnNeuronLayer(Doc(), ProgramDialogs());
  // 3 sources plus a new layer of 4 x 2 = 8 neurons.
  ASSERT_EQ(Net().GetNeurons().size(), 11u);
  for (const CNeuron *source : sources)
    EXPECT_LE(source->m_outputLinks.size(), 1u);
  EXPECT_EQ(GetCmdManager().GetUndoName(), kCmdNameAddNeuronLayer);
  EXPECT_TRUE(Doc().m_placingPaste);

  // The dialog opens next time with the values used.
  Doc().SetSelection(CGraphObjList(sources.begin(), sources.end()));
  CNeuronLayerDefinition shown;
  SNeuronLayerDialogs look;
  // Returning false acts as a cancel, so this run inserts nothing and merely records the
  // definition the command hands to the dialog. The other callbacks can stay unset for that
  // reason.
  look.defineLayer = [&shown](CNeuronLayerDefinition &definition, const SLayerSources &) {
    shown.CopyFrom(definition);
    return false;
  };
  OnNeuronLayer(Doc(), look);
  EXPECT_EQ(shown.m_connectMode, MCM_RAND);
  EXPECT_EQ(shown.m_arrayDef.m_dimX, 4);
  EXPECT_EQ(shown.m_arrayDef.m_dimY, 2);
}

TEST_F(NeuronLayerCommandTest, GroupedWithAutoSizeBuildsTheComputedLayer) {
  SelectRows({4, 4, 4, 4});
  AnswerLayerDialog(MCM_GROUPED, NLCM_AUTO);
  std::string caption;
  AnswerNextDialog([&](QWidget *modal) {
    auto *dialog = qobject_cast<CMatrixConnectCreateLayerDlg *>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->Edit(1226)->setText("2");
    dialog->Edit(1228)->setText("2");
    // The title is read after both edits, since it shows the size computed from them, and copied
    // out before accept() ends the dialog.
    caption = dialog->Box(1239)->title().toStdString();
    dialog->accept();
  });
  OnNeuronLayer(Doc(), ProgramDialogs());
  EXPECT_EQ(caption, "New Layer Grouping - Matrix dimensions = 2 x 2 neurons (auto-size)");
  // Blocks of 2 x 2 cut the 4 x 4 selection into 2 x 2 blocks, one target neuron per block: 16 + 4
  // = 20 neurons. Four sources feed each target, which gives 4 x 4 = 16 links.
  ASSERT_EQ(Net().GetNeurons().size(), 20u);
  EXPECT_EQ(Net().GetLinks().size(), 16u);
  // After the command the selection holds the new layer, not the sources.
  for (const CNeuron *target : Doc().m_selectedNeurons)
    EXPECT_EQ(target->m_inputLinks.size(), 4u);
  EXPECT_EQ(GetAuxAppSettings().m_layerDefinition.m_arrayDef.m_dimX, 2);
  EXPECT_EQ(GetAuxAppSettings().m_layerDefinition.m_connectMode, MCM_GROUPED);
}

TEST_F(NeuronLayerCommandTest, RefusedLayerIsReported) {
  SelectRows({3, 3, 3});
  SNeuronLayerDialogs dialogs;
  // Plain callbacks replace the dialogs here, so the command itself has to turn down a combination
  // that does not fit.
  dialogs.defineLayer = [](CNeuronLayerDefinition &definition, const SLayerSources &) {
    definition.m_connectMode = MCM_GROUPED;
    definition.m_createMode = NLCM_MANUAL;
    definition.m_arrayDef.m_dimX = definition.m_arrayDef.m_dimY = 2;
    return true;
  };
  dialogs.blocks = [](const SLayerSources &, SLayerBlockValues &values, bool) {
    values.sGrpDimX = values.sGrpDimY = 2; // 3 x 3 does not cut into 2 x 2 blocks
    return true;
  };
  // The error box opens inside the command, so its answer must be waiting beforehand.
  m_ui.QueueAnswer(IDOK);
  OnNeuronLayer(Doc(), dialogs);
  const std::vector<CScriptedUiService::SShownBox> boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unable to create new neuron matrix");
  EXPECT_EQ(Net().GetNeurons().size(), 9u);
  // The callback changed the definition it was given; the stored one stays as it was because the
  // insertion failed.
  EXPECT_EQ(GetAuxAppSettings().m_layerDefinition.m_connectMode, m_saved.m_connectMode);
}

} // namespace
