// The matrix connection dialogs: the grouping check and the evaluation as
// plain functions, the twin dialogs driven on real widgets, and "Matrix
// Connect FROM Extra Selection..." through the document with the dialog.

#include "app/structure/MatrixConnectDlg.h"
#include "app/structure/MatrixConnectRules.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/DocTestSupport.h"
#include "support/ScriptedUiService.h"
#include "tests/app/AppTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

//===----------------------------------------------------------------------===//
// The grouping check
//===----------------------------------------------------------------------===//

struct SGroupingCase {
  // One row of the grouping table: a matrix of width x height neurons cut into groups of groupX x
  // groupY, where neighbouring groups share overlap columns and rows.
  uint32_t width, height, groupX, groupY, overlap;
  // 64 bits wide because the largest row expects 2^32 groups. It is 0 in each row that expects a
  // message.
  uint64_t count;
  const char *message; // null: fits
};

class GroupingCheckTest : public ::testing::TestWithParam<SGroupingCase> {};

// Several rows break more than one rule at once, so the table fixes the order of the checks as
// well as their wording. A 2 x 4 matrix with 3 x 9 groups and overlap 9 must report the X size,
// not the Y size or the overlap.
TEST_P(GroupingCheckTest, FirstRuleThatAppliesGivesTheMessage) {
  const SGroupingCase &c = GetParam();
  // Starts at a value no row expects, so the comparison below also proves that CheckGrouping
  // writes the count when it refuses, where it has to be 0.
  uint64_t count = 99;
  const char *message = CheckGrouping(c.width, c.height, c.groupX, c.groupY, c.overlap, count);
  EXPECT_EQ(count, c.count);
  // A fitting row ends here. The message is streamed only if the expectation fails, and then it is
  // not null.
  if (!c.message) {
    EXPECT_EQ(message, nullptr) << message;
    return;
  }
  ASSERT_NE(message, nullptr);
  EXPECT_STREQ(message, c.message);
}

// Groups advance by group size minus overlap, and the rest must divide evenly. 5 columns in groups
// of 3 with overlap 2 step by 1, giving (5 - 3) / 1 + 1 = 3 per side and 9 in all. 6 columns in
// groups of 3 with overlap 1 step by 2, and the remaining 3 columns do not divide, hence the X
// message.
INSTANTIATE_TEST_SUITE_P(
    Table, GroupingCheckTest,
    ::testing::Values(
        SGroupingCase{6, 4, 2, 2, 0, 6, nullptr}, SGroupingCase{5, 5, 3, 3, 2, 9, nullptr},
        SGroupingCase{7, 3, 7, 3, 0, 1, nullptr}, SGroupingCase{3, 3, 2, 2, 1, 4, nullptr},
        SGroupingCase{6, 4, 3, 2, 1, 0,
                      "Error: With this grouping the matrix can not be divided into full group "
                      "counts in the X dimension!"},
        SGroupingCase{4, 5, 2, 2, 0, 0,
                      "Error: With this grouping the matrix can not be divided into full group "
                      "counts in the Y dimension!"},
        SGroupingCase{6, 4, 0, 2, 0, 0, "Error: X dimension of group must be > 0 !"},
        SGroupingCase{6, 4, 2, 0, 9, 0, "Error: Y dimension of group must be > 0 !"},
        SGroupingCase{2, 4, 3, 9, 9, 0, "Error: X dimension of group exceeds matrix!"},
        SGroupingCase{6, 1, 2, 2, 9, 0, "Error: Y dimension of group exceeds matrix!"},
        SGroupingCase{6, 6, 2, 3, 2, 0,
                      "Error: group overlap must be smaller than X dimension of group!"},
        SGroupingCase{6, 6, 3, 2, 2, 0,
                      "Error: group overlap must be smaller than Y dimension of group!"},
        // 65536 x 65536 single neurons: 2^32 groups, no 32-bit wrap to 0.
        SGroupingCase{65536, 65536, 1, 1, 0, uint64_t(1) << 32, nullptr}));

TEST(GroupingValueTest, TextThatIsNoNumberCountsAsZero) {
  // Surrounding blanks are dropped and the full 32-bit range is accepted. Since 0 is never a valid
  // group size, it can double as the mark for unreadable text.
  EXPECT_EQ(ReadGroupingValue("12"), 12u);
  EXPECT_EQ(ReadGroupingValue("  7 "), 7u);
  EXPECT_EQ(ReadGroupingValue("4294967295"), 4294967295u);
  // The whole text has to be a number: "2x" and "1.5" do not yield their leading digits, and "-1"
  // does not wrap to 4294967295.
  for (const char *text : {"", "abc", "-1", "1.5", "2x", "4294967296", " "})
    EXPECT_EQ(ReadGroupingValue(text), 0u) << text;
}

//===----------------------------------------------------------------------===//
// The evaluation
//===----------------------------------------------------------------------===//

SMatrixGrouping Matrix(uint32_t width, uint32_t height) {
  // Only the dimensions are set here. Group sizes and overlap come from the SGroupingEntry that is
  // evaluated together with the matrix.
  SMatrixGrouping m;
  m.width = width;
  m.height = height;
  return m;
}

// Builds what a user would have typed for one side. A null overlap means the option is off, while
// an empty string means it is on with nothing entered, which has to be refused.
SGroupingEntry Entry(const char *x, const char *y, const char *overlap = nullptr) {
  // With the option off the text is still "1", the same state in which the dialogs open.
  return {x, y, overlap ? overlap : "1", overlap != nullptr};
}

TEST(MatrixEvaluationTest, FeasibleWhenBothSidesFitWithEqualCounts) {
  // 4 x 4 in 2 x 2 groups and 2 x 2 in single neurons both give 4 groups, the equality that a
  // connection needs.
  const SMatrixEvaluation r =
      EvaluateMatrixConnect(EMatrixDialog::extraSelection, Matrix(4, 4), Matrix(2, 2),
                            Entry("2", "2"), Entry("1", "1"), false);
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.first.groupCount, 4u);
  EXPECT_EQ(r.second.groupCount, 4u);
  EXPECT_EQ(r.firstText, "The current settings result in 4 connection groups for this matrix");
  EXPECT_EQ(r.resultText, "The matrix connection is feasible.");
  EXPECT_TRUE(r.errorText.empty());
  // Without auto-size the second matrix keeps its dimensions, so its caption stays valid.
  EXPECT_FALSE(r.rebuildSecondCaption);
}

// One refused evaluation. The two sides have their own texts, resultText is the overall verdict,
// and errorText is the single reason that OK would show.
struct SEvaluationCase {
  const char *name;
  EMatrixDialog dialog;
  SGroupingEntry first, second;
  const char *firstText, *secondText, *resultText, *errorText;
};

class MatrixEvaluationTable : public ::testing::TestWithParam<SEvaluationCase> {};

// Each row runs on a 6 x 4 first and a 4 x 2 second matrix. Groups of 2 x 2 cut the first into 6,
// while the second gives 8 groups of 1 x 1 or 4 groups of 2 x 1.
TEST_P(MatrixEvaluationTable, TextsAndTheReasonOkShows) {
  const SEvaluationCase &c = GetParam();
  const SMatrixEvaluation r =
      EvaluateMatrixConnect(c.dialog, Matrix(6, 4), Matrix(4, 2), c.first, c.second, false);
  EXPECT_FALSE(r.accepted);
  EXPECT_EQ(r.firstText, c.firstText);
  EXPECT_EQ(r.secondText, c.secondText);
  EXPECT_EQ(r.resultText, c.resultText);
  // For a bad entry or grouping this is the specific message of the failing side, while resultText
  // only points to the sections above. When just the counts differ, both hold the same text.
  EXPECT_EQ(r.errorText, c.errorText);
}

constexpr const char kSix[] = "The current settings result in 6 connection groups for this matrix";
constexpr const char kFour[] = "The current settings result in 4 connection groups for this matrix";
constexpr const char kEight[] =
    "The current settings result in 8 connection groups for this matrix";
constexpr const char kNotFeasible[] = "Error: The matrix connection is not feasible due to errors "
                                      "in the matrix grouping as listed in the above sections!";
// Unreadable, empty and zero sizes share this text. It replaces the group count line of the side
// concerned and differs from the message CheckGrouping gives for a size of 0.
constexpr const char kXSize[] = "X size of group must be a number > 0 !";
constexpr const char kYSize[] = "Y size of group must be a number > 0 !";
constexpr const char kOverlap[] = "Overlap must be >= 1 if activated!";
constexpr const char kCountsSelection[] =
    "Error: The matrix connection is not feasible because the group counts for Selection and "
    "Extra Selection are different!";
constexpr const char kCountsLayer[] =
    "Error: The matrix connection is not feasible because the group counts for Selection and "
    "New Layer are different!";
constexpr const char kExceedsX[] = "Error: X dimension of group exceeds matrix!";

// Errors on one side do not stop the other from being evaluated: with "abc" on the first side the
// second still reports 8 groups. If both fail, the first side supplies errorText. The last two
// rows differ only in the dialog, which changes the name of the second matrix in the message.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixEvaluationTable,
    ::testing::Values(
        SEvaluationCase{"abc", EMatrixDialog::extraSelection, Entry("abc", "2"), Entry("1", "1"),
                        kXSize, kEight, kNotFeasible, kXSize},
        SEvaluationCase{"ySizeEmpty", EMatrixDialog::extraSelection, Entry("2", ""),
                        Entry("1", "1"), kYSize, kEight, kNotFeasible, kYSize},
        SEvaluationCase{"emptyOverlap", EMatrixDialog::extraSelection, Entry("2", "2", ""),
                        Entry("1", "1"), kOverlap, kEight, kNotFeasible, kOverlap},
        SEvaluationCase{"secondInput", EMatrixDialog::extraSelection, Entry("2", "2"),
                        Entry("0", "1"), kSix, kXSize, kNotFeasible, kXSize},
        SEvaluationCase{"secondGrouping", EMatrixDialog::extraSelection, Entry("2", "2"),
                        Entry("5", "1"), kSix, kExceedsX, kNotFeasible, kExceedsX},
        SEvaluationCase{"bothFailFirstWins", EMatrixDialog::extraSelection, Entry("x", "2"),
                        Entry("0", "1"), kXSize, kXSize, kNotFeasible, kXSize},
        SEvaluationCase{"counts6and4", EMatrixDialog::extraSelection, Entry("2", "2"),
                        Entry("2", "1"), kSix, kFour, kCountsSelection, kCountsSelection},
        SEvaluationCase{"counts6and4Layer", EMatrixDialog::newLayer, Entry("2", "2"),
                        Entry("2", "1"), kSix, kFour, kCountsLayer, kCountsLayer}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(MatrixEvaluationTest, AutoSizeGivesTheNewLayerTheSelectionsGroupCount) {
  const SMatrixEvaluation r =
      EvaluateMatrixConnect(EMatrixDialog::newLayer, Matrix(8, 6), Matrix(8, 6), Entry("2", "2"),
                            Entry("3", "3", "1"), true);
  // 8 x 6 in 2 x 2 groups gives 4 x 3 = 12 groups. The layer needs the same 4 x 3 arrangement of 3
  // x 3 groups with overlap 1, so its width is 3 + 3 * 2 = 9 and its height 3 + 2 * 2 = 7.
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.second.width, 9u);
  EXPECT_EQ(r.second.height, 7u);
  EXPECT_EQ(r.first.groupCount, 12u);
  EXPECT_EQ(r.second.groupCount, 12u);
  EXPECT_EQ(r.second.overlap, 1u);
  // The layer's size changed during the evaluation, so the dialog has to write its group box title
  // anew.
  EXPECT_TRUE(r.rebuildSecondCaption);
  EXPECT_EQ(SecondGroupingCaption(EMatrixDialog::newLayer, 9, 7, true),
            "New Layer Grouping - Matrix dimensions = 9 x 7 neurons (auto-size)");

  // Without auto-size the layer keeps its size; 209 never sizes.
  const SMatrixEvaluation manual =
      EvaluateMatrixConnect(EMatrixDialog::newLayer, Matrix(8, 6), Matrix(8, 6), Entry("2", "2"),
                            Entry("3", "3", "1"), false);
  EXPECT_EQ(manual.second.width, 8u);
  // At a fixed width of 8, groups of 3 with overlap 1 leave 5 columns for steps of 2, which does
  // not divide.
  EXPECT_FALSE(manual.accepted);
  const SMatrixEvaluation selection =
      EvaluateMatrixConnect(EMatrixDialog::extraSelection, Matrix(8, 6), Matrix(8, 6),
                            Entry("2", "2"), Entry("3", "3", "1"), true);
  // The flag is passed as true here but has no effect, because an extra selection consists of
  // existing neurons and cannot be resized.
  EXPECT_EQ(selection.second.width, 8u);
  // A failing selection leaves the layer's size alone.
  const SMatrixEvaluation failing =
      EvaluateMatrixConnect(EMatrixDialog::newLayer, Matrix(8, 6), Matrix(5, 5), Entry("3", "2"),
                            Entry("3", "3", "1"), true);
  // 8 columns do not divide into groups of 3, so there is no group arrangement to derive a layer
  // size from and the 5 x 5 passed in remains.
  EXPECT_EQ(failing.second.width, 5u);
  EXPECT_FALSE(failing.rebuildSecondCaption);
}

//===----------------------------------------------------------------------===//
// The dialogs
//===----------------------------------------------------------------------===//

TEST(MatrixConnectDlgTest, OpensWithoutOverlapAndEvaluatesOnEveryEdit) {
  // The last argument selects the direction label: true reads "Connect FROM:", false "Connect
  // TO:".
  CMatrixConnectDlg dialog(Matrix(6, 4), Matrix(3, 2), true);
  EXPECT_EQ(dialog.windowTitle(), "Matrix Connection Specification");
  EXPECT_EQ(dialog.Text(1237)->text(), "Connect FROM:");
  EXPECT_EQ(dialog.Box(1238)->title(), "Selection Grouping - Matrix dimensions = 6 x 4 neurons");
  EXPECT_EQ(dialog.Box(1239)->title(),
            "Extra Selection Grouping - Matrix dimensions = 3 x 2 neurons");
  // The two overlap edits are filled with "1" but disabled until their radio button is chosen.
  for (int id : {1233, 1236}) {
    EXPECT_EQ(dialog.Edit(id)->text(), "1");
    EXPECT_FALSE(dialog.Edit(id)->isEnabled());
  }
  EXPECT_TRUE(dialog.Radio(1231)->isChecked());
  EXPECT_TRUE(dialog.Radio(1234)->isChecked());
  EXPECT_EQ(dialog.Edit(1226)->text(), "1");
  // Groups of 1 x 1 are the starting state, so 6 x 4 gives 24 groups against 6 for the 3 x 2 side.
  // The dialog therefore opens with the unequal counts already reported.
  EXPECT_EQ(dialog.Text(1241)->text().toStdString(),
            "The current settings result in 24 connection groups for this matrix");
  EXPECT_EQ(dialog.Text(1242)->text().toStdString(), kCountsSelection);

  // Setting the text is enough to trigger an evaluation. With both edits at 2 the first side drops
  // from 24 to 6 groups and matches the other side.
  dialog.Edit(1226)->setText("2");
  dialog.Edit(1228)->setText("2");
  EXPECT_EQ(dialog.Text(1241)->text().toStdString(), kSix);
  EXPECT_EQ(dialog.Text(1242)->text().toStdString(), "The matrix connection is feasible.");
  dialog.Edit(1226)->setText("abc");
  EXPECT_EQ(dialog.Text(1241)->text().toStdString(), kXSize);
  EXPECT_EQ(dialog.Edit(1226)->text(), "abc") << "the typed text stays";
  dialog.Edit(1226)->setText("2");

  // Choosing an overlap enables its edit and evaluates at once.
  dialog.Edit(1233)->setText("");
  // The edit was emptied while disabled, so the overlap error can only appear once this click
  // activates it.
  QTest::mouseClick(dialog.Radio(1232), Qt::LeftButton);
  EXPECT_TRUE(dialog.Edit(1233)->isEnabled());
  EXPECT_EQ(dialog.Text(1241)->text().toStdString(), kOverlap);
  QTest::mouseClick(dialog.Radio(1231), Qt::LeftButton);
  EXPECT_FALSE(dialog.Edit(1233)->isEnabled());
  // The empty overlap text is still in the edit but no longer counts, as the option is off again.
  EXPECT_EQ(dialog.Text(1241)->text().toStdString(), kSix);

  CMatrixConnectDlg to(Matrix(1, 1), Matrix(1, 1), false);
  EXPECT_EQ(to.Text(1237)->text(), "Connect TO:");
}

TEST(MatrixConnectDlgTest, OkIsRefusedWithTheReasonUntilFeasible) {
  CScriptedUiService ui;
  // Answers the message box that the refused OK raises. The second OK must not raise one, as only
  // this answer is queued.
  ui.QueueAnswer(IDOK);
  CMatrixConnectDlg dialog(Matrix(6, 4), Matrix(3, 2), false);
  dialog.Edit(1226)->setText("2");
  dialog.Edit(1228)->setText("2");
  dialog.Edit(1229)->setText("2"); // 3 columns do not cut into groups of 2
  // The dialog has to be shown first, because the test recognises a refused OK by the dialog still
  // being visible.
  dialog.show();
  dialog.setResult(QDialog::Rejected);
  dialog.accept();
  EXPECT_TRUE(dialog.isVisible());
  std::vector<CScriptedUiService::SShownBox> boxes = ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error: With this grouping the matrix can not be divided into full "
                           "group counts in the X dimension!");
  EXPECT_EQ(boxes[0].caption, "Invalid or inconsistent data");
  // The type also carries other flags such as the buttons, so only the icon bits are compared.
  EXPECT_EQ(boxes[0].type & MB_ICONWARNING, unsigned(MB_ICONWARNING));

  // 3 x 2 in groups of 1 x 1 gives 6, equal to 6 x 4 in groups of 2 x 2, so the next accept goes
  // through.
  dialog.Edit(1229)->setText("1"); // 6 groups on both sides
  dialog.ConvolutionalBox()->click();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Still the one box from the refused attempt: a feasible OK closes without a message.
  EXPECT_EQ(ui.GetBoxes().size(), 1u);
  // The evaluation stays readable after the dialog has closed, which is how a caller gets the
  // chosen grouping.
  EXPECT_EQ(dialog.Evaluation().first.groupX, 2u);
  EXPECT_EQ(dialog.Evaluation().second.groupX, 1u);
  EXPECT_EQ(dialog.Evaluation().second.overlap, 0u) << "no overlap chosen reads as 0";
  EXPECT_TRUE(dialog.Convolutional());
}

TEST(MatrixConnectDlgTest, LayerDialogSizesTheLayerAndRebuildsItsCaption) {
  // Here the last argument turns on auto-size. The opening size stays 8 x 6 because 1 x 1 groups
  // on both sides need equal dimensions.
  CMatrixConnectCreateLayerDlg dialog(Matrix(8, 6), Matrix(8, 6), true);
  EXPECT_EQ(dialog.windowTitle(), "Layer Creation and related Matrix Connection Specification");
  EXPECT_EQ(dialog.Text(1237)->text(), "Connect to:");
  EXPECT_EQ(dialog.Box(1239)->title(),
            "New Layer Grouping - Matrix dimensions = 8 x 6 neurons (auto-size)");
  dialog.Edit(1226)->setText("2");
  dialog.Edit(1228)->setText("2");
  dialog.Edit(1229)->setText("3");
  dialog.Edit(1230)->setText("3");
  // Activates the layer's overlap with its preset "1". Groups of 3 then step by 2 instead of 3,
  // which gives 9 x 7; without overlap the same groups would need 12 x 9.
  QTest::mouseClick(dialog.Radio(1235), Qt::LeftButton);
  ASSERT_TRUE(dialog.Evaluation().accepted) << dialog.Evaluation().resultText;
  EXPECT_EQ(dialog.Evaluation().second.width, 9u);
  EXPECT_EQ(dialog.Evaluation().second.height, 7u);
  EXPECT_EQ(dialog.Text(1240)->text().toStdString(),
            "The current settings result in 12 connection groups for this matrix");
  EXPECT_EQ(dialog.Box(1239)->title(),
            "New Layer Grouping - Matrix dimensions = 9 x 7 neurons (auto-size)");

  // With auto-size off the caption shows the dimensions passed in and drops the suffix.
  CMatrixConnectCreateLayerDlg manual(Matrix(8, 6), Matrix(4, 3), false);
  EXPECT_EQ(manual.Box(1239)->title(), "New Layer Grouping - Matrix dimensions = 4 x 3 neurons");
}

//===----------------------------------------------------------------------===//
// Through the document
//===----------------------------------------------------------------------===//

class MatrixConnectCommandTest : public doctest::DocumentTest {
protected:
  /// A grid of \p columns x \p rows neurons at \p x, 100 apart.
  std::vector<CNeuron *> Grid(const std::string &prefix, int columns, int rows, int x) {
    // Neurons are added and numbered row by row, so the index is r * columns + c. In a grid 4
    // wide, "x4" lies directly below "x0".
    std::vector<CNeuron *> grid;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c)
        grid.push_back(AddNeuron(prefix + std::to_string(r * columns + c),
                                 CPoint(x + 100 * c, 1000 + 100 * r)));
    return grid;
  }
  doctest::CTestView m_view;
};

TEST_F(MatrixConnectCommandTest, FromExtraSelectionWithTheDialogsGrouping) {
  const std::vector<CNeuron *> sources = Grid("x", 4, 4, 1000);
  const std::vector<CNeuron *> targets = Grid("s", 2, 2, 3000);
  for (CNeuron *source : sources)
    source->m_extraSelected = true;
  // The ordinary selection becomes the first matrix and the neurons flagged as extra selected
  // become the second. For this command the links run from the second to the first.
  Doc().SetSelection(CGraphObjList(targets.begin(), targets.end()));
  ASSERT_TRUE(Doc().OnUpdateConnectFromExtraSelection());

  std::string title, from, firstCaption, secondCaption;
  // The answer has to be set up before the command runs, since the command only returns once the
  // modal dialog is closed. The texts are copied out because they are compared after that.
  AnswerNextDialog([&](QWidget *modal) {
    auto *dialog = qobject_cast<CMatrixConnectDlg *>(modal);
    ASSERT_NE(dialog, nullptr);
    title = dialog->windowTitle().toStdString();
    from = dialog->Text(1237)->text().toStdString();
    firstCaption = dialog->Box(1238)->title().toStdString();
    secondCaption = dialog->Box(1239)->title().toStdString();
    // 4 x 4 in 2 x 2 groups gives 4, matching the four single neurons of the selection, so accept
    // is not refused.
    dialog->Edit(1229)->setText("2"); // the extra selection in 2 x 2 groups
    dialog->Edit(1230)->setText("2");
    dialog->accept();
  });
  Doc().OnMatrixConnectFromExtraSelection(MakeMatrixConnectDialog(nullptr));
  EXPECT_EQ(title, "Matrix Connection Specification");
  EXPECT_EQ(from, "Connect FROM:");
  EXPECT_EQ(firstCaption, "Selection Grouping - Matrix dimensions = 2 x 2 neurons");
  EXPECT_EQ(secondCaption, "Extra Selection Grouping - Matrix dimensions = 4 x 4 neurons");
  // Each of the 4 group pairs links 4 sources to 1 target, 16 links in all.
  EXPECT_EQ(Net().GetLinks().size(), 16u);
  for (const CNeuron *target : targets)
    EXPECT_EQ(target->m_inputLinks.size(), 4u);
  // The top-left target takes the top-left 2 x 2 block.
  std::set<std::string> topLeft;
  // Collected into a set because the order of the input links does not matter here, only which
  // sources they come from.
  for (const CLink *link : targets[0]->m_inputLinks)
    topLeft.insert(link->m_sourceNeuron->m_name);
  EXPECT_EQ(topLeft, (std::set<std::string>{"x0", "x1", "x4", "x5"}));

  // Cancel connects nothing more.
  AnswerNextDialog([](QWidget *modal) { qobject_cast<QDialog *>(modal)->reject(); });
  // Uses the opposite direction with the same selections, so links wrongly made after the cancel
  // would raise the count above 16.
  Doc().OnMatrixConnectToExtraSelection(MakeMatrixConnectDialog(nullptr));
  EXPECT_EQ(Net().GetLinks().size(), 16u);
}

} // namespace
