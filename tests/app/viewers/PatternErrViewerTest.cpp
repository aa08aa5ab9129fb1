//===- PatternErrViewerTest.cpp - The pattern error viewer and its range --===//

#include "app/viewers/PatternErrViewerDlg.h"
#include "app/viewers/PatternRange.h"
#include "app/frame/ViewerWindows.h"

#include "tests/app/AppTestSupport.h"
#include "document/RunControlSupport.h"
#include "lessons/InOutSet.h"
#include "support/ScriptedUiService.h"

#include <QChart>
#include <QChartView>
#include <QWheelEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QApplication>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace doctest;

//===----------------------------------------------------------------------===//
// Range arithmetic
//===----------------------------------------------------------------------===//

TEST(PatternRange, ScrollUnitsGrowAbove32767Patterns) {
  // The cases fit a unit of count / 32767 rounded up and a max of count / unit: 100000 / 32767 is
  // just above 3, so the unit is 4 and the bar ends at 100000 / 4 = 25000.
  const struct {
    int64_t count, unit, max;
  } cases[] = {{1, 1, 1}, {32767, 1, 32767}, {32768, 2, 16384}, {40000, 2, 20000},
               {100000, 4, 25000}};
  for (const auto &c : cases) {
    const SScrollBarState bar = ScrollBarFor(FullRange(c.count), c.count);
    EXPECT_EQ(bar.unit, c.unit) << c.count;
    EXPECT_EQ(bar.max, c.max) << c.count;
  }
  // With a unit of 2, the 200 patterns of 101 .. 300 make a page of 100 positions.
  const SScrollBarState bar = ScrollBarFor({101, 300}, 40000);
  EXPECT_EQ(bar.page, 100);
  EXPECT_EQ(bar.pos, 50);
  EXPECT_TRUE(bar.fullLessonEnabled);
  EXPECT_FALSE(ScrollBarFor({1, 40000}, 40000).fullLessonEnabled);
}

TEST(PatternRange, TypedRangesMustLieInTheLessonAndHoldTwoPatterns) {
  // A range passes when 1 <= from < to <= count, here with a count of 10. 5 .. 5 lies inside the
  // lesson but holds one pattern, so it fails.
  const struct {
    SPatternRange range;
    bool valid;
  } cases[] = {{{1, 10}, true}, {{0, 10}, false}, {{1, 11}, false}, {{5, 5}, false},
               {{6, 5}, false},  {{9, 10}, true}};
  for (const auto &c : cases)
    EXPECT_EQ(IsValidTypedRange(c.range, 10), c.valid) << c.range.from << ".." << c.range.to;
}

TEST(PatternRange, ScrollingShiftsByPagesAndStopsAtTheEnds) {
  // A line step moves by the whole page too: 91 .. 95 with a page of 5 goes to 96 .. 100, not 92
  // .. 96. At either end the range keeps its width and is pushed back inside, so thumb position 95
  // with ten patterns gives 91 .. 100. Positions here are pattern numbers, as no scroll unit is
  // passed in.
  const struct {
    SPatternRange range;
    EScrollAction action;
    int64_t page, position;
    SPatternRange expected;
  } cases[] = {
      {{1, 10}, EScrollAction::pageRight, 10, 0, {11, 20}},
      {{91, 95}, EScrollAction::lineRight, 5, 0, {96, 100}},
      {{93, 97}, EScrollAction::rightEnd, 5, 0, {96, 100}},
      {{11, 20}, EScrollAction::pageLeft, 10, 0, {1, 10}},
      {{3, 12}, EScrollAction::lineLeft, 10, 0, {1, 10}},
      {{1, 10}, EScrollAction::thumb, 10, 40, {40, 49}},
      {{1, 10}, EScrollAction::thumb, 10, 95, {91, 100}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(ScrollRange(c.range, c.action, c.page, c.position, 100), c.expected)
        << int(c.action) << " from " << c.range.from;
}

TEST(PatternRange, CtrlWheelZoomsAboutTheCentreAndKeepsTwoPatterns) {
  // Width means to - from, and the results fit a factor of 1 + |delta| / 240: 120 gives 1.5 and
  // 240 gives 2, not 1.5 twice. For 90 .. 100 and -240 the width 10 becomes 20, five more on each
  // side. The change is made even so that both ends move by the same amount.
  const struct {
    SPatternRange range;
    int delta;
    int64_t count;
    SPatternRange expected;
  } cases[] = {
      {{1, 100}, 120, 100, {18, 83}},   // 99 / 1.5 = 66: 33, made even: 34 narrower
      {{17, 84}, -120, 100, {1, 100}},  // 67 * 1.5 = 100: wider, kept inside
      {{40, 60}, -120, 100, {35, 65}},
      {{10, 13}, 120, 100, {11, 12}},   // a change below 2 becomes 2
      {{10, 12}, 120, 100, {11, 12}},   // the rule would leave 11 .. 11
      {{1, 2}, 120, 1, {1, 2}},         // one pattern keeps 1 .. 2
      {{90, 100}, -240, 100, {80, 100}}, // 85 .. 105 moved back inside
  };
  for (const auto &c : cases) {
    const SPatternRange zoomed = ZoomRange(c.range, c.delta, c.count);
    EXPECT_EQ(zoomed, c.expected) << c.range.from << ".." << c.range.to << " d " << c.delta;
    // Only the lower bound is checked for every case. The upper end may pass the count, because a
    // lesson of one pattern still has the range 1 .. 2.
    EXPECT_GE(zoomed.to, zoomed.from + 1);
    EXPECT_GE(zoomed.from, 1);
  }
}

TEST(PatternRange, HorizontalWheelPagesByTheWidthInUnitsOf112) {
  // The remainder is passed by reference and carries wheel movement from call to call, so the
  // calls below depend on their order.
  int16_t remainder = 0;
  SPatternRange range{1, 10};
  range = PageRange(range, 100, remainder, 100);
  EXPECT_EQ(range, (SPatternRange{1, 10})) << "not yet a page";
  EXPECT_EQ(remainder, 100);
  // 100 + 20 = 120 is one page of 112 with 8 left over. The page moves by to - from = 9, one less
  // than the number of patterns shown, so pattern 10 stays in view.
  range = PageRange(range, 20, remainder, 100);
  EXPECT_EQ(range, (SPatternRange{10, 19})) << "the old last pattern becomes the first";
  EXPECT_EQ(remainder, 8);
  // If the 8 were kept, -112 + 8 = -104 would not fill a page and the range would not move.
  range = PageRange(range, -112, remainder, 100);
  EXPECT_EQ(range, (SPatternRange{1, 10})) << "an opposite turn clears the remainder first";
  range = PageRange(range, -112, remainder, 100);
  EXPECT_EQ(range, (SPatternRange{1, 10})) << "stays at pattern 1";
  // 224 is two pages of 4, which would reach 103 .. 107. The range is pushed back to the last five
  // patterns instead.
  range = PageRange({95, 99}, 224, remainder, 100);
  EXPECT_EQ(range, (SPatternRange{96, 100})) << "stays at the end";
}

//===----------------------------------------------------------------------===//
// The window
//===----------------------------------------------------------------------===//

namespace {

// Fixture for the window tests. A test fills the lesson, opens the viewer through the same command
// object that owns it, then drives the real widgets and compares the viewer's state.
class PatternViewerTest : public RunControlTest {
protected:
  /// A current lesson (also the net-error lesson) of \p count patterns with
  /// one input and two outputs: output 0 of pattern p is p / 10.
  void FillLesson(int64_t count) {
    // Patterns are indexed from 0 here but numbered from 1 in the viewer, hence the p + 1. Output
    // 1 is never set; a later test expects its curve to be 0.
    CLesson &lesson = Lesson();
    lesson.SetInputCount(1);
    lesson.SetOutputCount(2);
    lesson.GetNames().SetOutputName(0, "first");
    lesson.GetNames().SetOutputName(1, "second");
    lesson.SetSize(count);
    for (int64_t p = 0; p < count; ++p)
      lesson.GetPattern(p)->SetOutput(0, double(p + 1) / 10.0);
  }
  CPatternErrViewerDlg &Open() {
    // The returned reference points into m_windows, so it lasts only until the next Open or the
    // end of the fixture.
    m_windows = std::make_unique<CViewerWindows>(Doc(), nullptr);
    m_windows->OnPatternErrorViewer();
    return *m_windows->GetPatternErrViewer();
  }
  static QPushButton *Button(QWidget &dialog, const QString &text) {
    // The search covers nested children and compares the whole caption, so the texts used in the
    // tests must match the buttons exactly, dots included.
    for (QPushButton *button : dialog.findChildren<QPushButton *>())
      if (button->text() == text)
        return button;
    return nullptr;
  }
  std::unique_ptr<CViewerWindows> m_windows;
};

std::vector<std::string> ReadLinesAsStored(const std::string &path) {
  // A file that cannot be opened gives an empty vector, and a final newline adds no extra line.
  // Callers therefore check the size or the export result before they index a line.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

} // namespace

TEST_F(PatternViewerTest, OnePatternShowsOneToTwoAndExportsOneRow) {
  FillLesson(1);
  CPatternErrViewerDlg &viewer = Open();
  // The range always spans two numbers, so it runs past the single pattern. The curves below must
  // still hold just pattern 1.
  EXPECT_EQ(viewer.GetRange(), (SPatternRange{1, 2}));
  EXPECT_EQ(viewer.FromEdit()->text(), "1");
  EXPECT_EQ(viewer.ToEdit()->text(), "2");
  EXPECT_EQ(viewer.GetCurves().numbers, (std::vector<double>{1.0}));
  EXPECT_EQ(viewer.GetCurves().targets, (std::vector<double>{0.1}));
  EXPECT_EQ(viewer.OutputList()->count(), 2);
  EXPECT_EQ(viewer.OutputList()->itemText(1), "second");
  EXPECT_TRUE(viewer.IsExportGraphEnabled());
  EXPECT_FALSE(viewer.IsExportValidationEnabled()) << "no outputs recorded";
  const std::string path = (m_folder / "one.csv").string();
  ASSERT_TRUE(viewer.ExportGraph(path));
  const std::vector<std::string> lines = ReadLinesAsStored(path);
  ASSERT_EQ(lines.size(), 2u) << "the names and one row";
  // rfind with position 0 can match only at the start, which makes this a test for the prefix.
  EXPECT_EQ(lines[0].rfind("Pattern #", 0), 0u);
  EXPECT_EQ(lines[0].find("Current"), std::string::npos) << "two columns without outputs";
}

TEST_F(PatternViewerTest, AnEmptyLessonDisablesBothExports) {
  FillLesson(0);
  CPatternErrViewerDlg &viewer = Open();
  // The lesson still has two named outputs, yet without patterns none is chosen and the list stays
  // empty.
  EXPECT_EQ(viewer.GetMonitoredOutput(), -1);
  EXPECT_EQ(viewer.OutputList()->count(), 0) << "no patterns: no output chosen";
  EXPECT_FALSE(viewer.IsExportGraphEnabled());
  EXPECT_FALSE(viewer.IsExportValidationEnabled());
  EXPECT_TRUE(viewer.GetCurves().numbers.empty());
  EXPECT_FALSE(viewer.ExportGraph((m_folder / "none.csv").string()));
}

TEST_F(PatternViewerTest, FortyThousandPatternsScrollInUnitsOfTwo) {
  FillLesson(40000);
  CPatternErrViewerDlg &viewer = Open();
  EXPECT_EQ(viewer.GetScrollBarState().unit, 2);
  viewer.SetRange({1, 1000});
  QScrollBar *bar = viewer.ScrollBar();
  // 1000 patterns in units of 2 make 500 positions.
  EXPECT_EQ(bar->pageStep(), 500);
  // The page step is applied as 500 patterns, not 500 x 2, so the view moves by half its width
  // from 1 to 501.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(viewer.GetRange(), (SPatternRange{501, 1500})) << "a page of 500 positions";
  EXPECT_EQ(bar->value(), 250);
  EXPECT_EQ(viewer.FromEdit()->text(), "501");
  // A thumb position is scaled by the unit: 10000 x 2 = 20000, and the width of 1000 patterns is
  // kept.
  bar->setSliderPosition(10000);
  EXPECT_EQ(viewer.GetRange(), (SPatternRange{20000, 20999}));
}

TEST_F(PatternViewerTest, AHundredThousandPatternsAreDrawnAtMostFourAPixelColumn) {
  FillLesson(100000);
  // Index 49999 is pattern 50000, whose value would otherwise be 5000. Both changed values sit
  // inside the lesson, where plain skipping of patterns could lose them.
  Lesson().GetPattern(49999)->SetOutput(0, -3.0); // a dip and a spike that
  Lesson().GetPattern(70000)->SetOutput(0, 1e6);  // the picture must keep
  CPatternErrViewerDlg &viewer = Open();
  viewer.resize(760, 580);
  // Without this the plot area could still have its old width, and the column count below would
  // not match the drawn points.
  QApplication::processEvents(); // the queued plot-area change
  ASSERT_EQ(viewer.GetCurves().numbers.size(), 100000u) << "the export keeps every pattern";
  const int columns = int(std::ceil(viewer.GetChart()->plotArea().width()));
  // These bounds make sure the plot got a sensible width, so that the limits on the point count
  // mean something.
  ASSERT_GT(columns, 100);
  ASSERT_LT(columns, 760);
  auto *target = static_cast<QLineSeries *>(viewer.GetChart()->series().at(0));
  EXPECT_LE(target->count(), 4 * columns);
  // The lower limit catches a curve thinned out so far that columns stay empty.
  EXPECT_GE(target->count(), columns / 2);
  double low = 1e300, high = -1e300;
  for (const QPointF &p : target->points()) {
    low = std::min(low, p.y());
    high = std::max(high, p.y());
  }
  // Compared exactly, because the drawn points must be real pattern values and not averages.
  EXPECT_EQ(low, -3.0);
  EXPECT_EQ(high, 1e6);
  EXPECT_EQ(target->points().front(), QPointF(1.0, 0.1));
  EXPECT_EQ(target->points().back(), QPointF(100000.0, 10000.0));
  // Ten patterns are far fewer than the pixel columns, so nothing is merged. The pointer taken
  // above is read again, which relies on the viewer refilling the same series object.
  viewer.SetRange({101, 110});
  EXPECT_EQ(target->count(), 10) << "a narrow range keeps each pattern";
}

TEST_F(PatternViewerTest, ExportValidationWaitsForRecordedOutputs) {
  SetUpXor(0.0);
  CPatternErrViewerDlg &viewer = Open();
  EXPECT_FALSE(viewer.IsLessonChoiceEnabled()) << "training and net-error lesson are one";
  EXPECT_FALSE(viewer.IsExportValidationEnabled());
  // The call itself must refuse as well, not just the disabled button.
  EXPECT_FALSE(viewer.ExportValidation((m_folder / "v.csv").string(), 0));
  Doc().EvaluateNetError();
  // The evaluation is a run that has to finish before the outputs are valid and the viewer is
  // refreshed.
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  ASSERT_TRUE(Lesson().AreCurrentOutputsValid());
  viewer.RefreshGraph();
  EXPECT_TRUE(viewer.IsExportValidationEnabled());
  EXPECT_EQ(viewer.GetCurves().currents.size(), 4u);

  // -1 is no possible bound, so it would show that the asker was never called. Returning the bound
  // leaves all columns in.
  int64_t asked = -1;
  viewer.SetMaxColumnsAsker([&](int64_t bound) {
    asked = bound;
    return bound;
  });
  const std::string path = (m_folder / "validation.csv").string();
  // The file name is queued before the click, because the click runs the whole export before it
  // returns.
  m_ui.QueueFile(path);
  QTest::mouseClick(Button(viewer, "Export Validation..."), Qt::LeftButton);
  EXPECT_EQ(asked, 4) << "2 inputs + 2 x 1 output";
  EXPECT_EQ(viewer.GetLastExportPath(), path);
  const std::vector<std::string> lines = ReadLinesAsStored(path);
  // One line of names and one for each of the four XOR patterns.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_NE(lines[0].find("Target"), std::string::npos);
  EXPECT_NE(lines[0].find("Current"), std::string::npos);

  // The column limit dialog itself: taken as it starts, at the bound.
  viewer.SetMaxColumnsAsker({});
  const std::string second = (m_folder / "second.csv").string();
  m_ui.QueueFile(second);
  QString dialogTitle;
  // The answer must be set up first, since the dialog opens during the click and would otherwise
  // wait for a user.
  AnswerNextDialog([&](QWidget *dialog) {
    dialogTitle = dialog->windowTitle();
    static_cast<QDialog *>(dialog)->accept();
  });
  QTest::mouseClick(Button(viewer, "Export Validation..."), Qt::LeftButton);
  EXPECT_EQ(dialogTitle, "Maximum number of columns for I/O data sets");
  EXPECT_EQ(viewer.GetLastExportPath(), second);
  // Accepting the dialog unchanged must give the same file as the asker that returned the bound.
  EXPECT_EQ(ReadLinesAsStored(second), ReadLinesAsStored(path));

  const std::string graph = (m_folder / "graph.csv").string();
  ASSERT_TRUE(viewer.ExportGraph(graph));
  EXPECT_NE(ReadLinesAsStored(graph)[0].find("Current"), std::string::npos) << "three columns now";

  // The folder "no" does not exist, so the file cannot be created.
  const std::string bad = (m_folder / "no" / "such.csv").string();
  m_ui.QueueFile(bad);
  m_ui.QueueAnswer(IDOK);
  AnswerNextDialog([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
  QTest::mouseClick(Button(viewer, "Export Validation..."), Qt::LeftButton);
  // Exactly one box also proves that the two exports before raised none.
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  // Only the start of the text is fixed; what follows the path is left open.
  EXPECT_EQ(m_ui.GetBoxes()[0].text.rfind("Validation export error\n\n" + bad + ":\n", 0), 0u)
      << m_ui.GetBoxes()[0].text;
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "Error on generating csv file");
  EXPECT_EQ(viewer.GetLastExportPath(), second) << "kept after a failure";
}

TEST_F(PatternViewerTest, ATypedRangeOutsideTheLessonIsRefusedAndTheOldRangeKept) {
  FillLesson(10);
  CPatternErrViewerDlg &viewer = Open();
  // The cases run in order on one viewer, so a refused range falls back to the last one taken:
  // after 2 .. 5 the next five refusals all keep 2 .. 5.
  const struct {
    const char *from, *to;
    bool taken;
  } cases[] = {{"2", "5", true}, {"0", "5", false}, {"3", "11", false}, {"4", "4", false},
               {"x", "5", false}, {"6", "5", false}, {"9", "10", true}};
  for (const auto &c : cases) {
    const SPatternRange before = viewer.GetRange();
    viewer.FromEdit()->setText(c.from);
    viewer.ToEdit()->setText(c.to);
    if (!c.taken)
      m_ui.QueueAnswer(IDOK);
    QTest::mouseClick(Button(viewer, "Apply"), Qt::LeftButton);
    if (c.taken) {
      EXPECT_EQ(viewer.GetRange().from, std::stoll(c.from));
      EXPECT_EQ(viewer.GetCurves().numbers.front(), double(std::stoll(c.from)));
    } else {
      EXPECT_EQ(viewer.GetRange(), before) << c.from << ".." << c.to;
      // A refusal also puts the old number back into the edit field.
      EXPECT_EQ(viewer.FromEdit()->text().toStdString(), std::to_string(before.from));
      EXPECT_EQ(m_ui.GetBoxes().back().text, "Invalid Value entered!");
      EXPECT_EQ(m_ui.GetBoxes().back().caption, "Error");
    }
  }
  // The last case left 9 .. 10, so the button has something to widen.
  QTest::mouseClick(Button(viewer, "Full Lesson"), Qt::LeftButton);
  EXPECT_EQ(viewer.GetRange(), (SPatternRange{1, 10}));
  EXPECT_FALSE(viewer.IsFullLessonEnabled());
}

TEST_F(PatternViewerTest, YLimitsWidenUntilFitAndTheOutputChoiceResetsThem) {
  FillLesson(20);
  CPatternErrViewerDlg &viewer = Open();
  EXPECT_DOUBLE_EQ(viewer.GetYLimits().GetMax(), 2.0);
  viewer.SetRange({1, 5});
  EXPECT_DOUBLE_EQ(viewer.GetYLimits().GetMax(), 2.0) << "limits only widen";
  QTest::mouseClick(Button(viewer, "Y Range Fit"), Qt::LeftButton);
  // Patterns 1 .. 5 peak at 5 / 10, and Fit is what lets the limit shrink from 2.0.
  EXPECT_DOUBLE_EQ(viewer.GetYLimits().GetMax(), 0.5);
  viewer.OutputList()->setCurrentIndex(1);
  // Setting the index from code does not emit the combo box's activated signal as a user's choice
  // does, so the handler is called directly.
  viewer.OnSelChangeOutput();
  EXPECT_EQ(viewer.GetMonitoredOutput(), 1);
  // Under the widening rule alone the maximum would have stayed at 0.5; choosing another output
  // starts the limits afresh.
  EXPECT_DOUBLE_EQ(viewer.GetYLimits().GetMax(), 0.0) << "outputs of column 2 are 0";
}

TEST_F(PatternViewerTest, WheelsZoomAndPageTheRange) {
  FillLesson(100);
  CPatternErrViewerDlg &viewer = Open();
  QChartView *chart = viewer.findChild<QChartView *>();
  ASSERT_NE(chart, nullptr);
  // The event goes to the viewport because a scroll area receives its wheel input there. The turn
  // is given as an angle delta, and the pixel delta stays null.
  auto turn = [&](QPoint delta, Qt::KeyboardModifiers modifiers) {
    QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), QPoint(), delta, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart->viewport(), &wheel);
  };
  turn(QPoint(0, 120), Qt::NoModifier);
  EXPECT_EQ(viewer.GetRange(), (SPatternRange{1, 100})) << "zoom only with Ctrl";
  turn(QPoint(0, 120), Qt::ControlModifier);
  EXPECT_EQ(viewer.GetRange(), (SPatternRange{18, 83}));
  EXPECT_EQ(viewer.ToEdit()->text(), "83");
  viewer.SetRange({1, 10});
  // 112 is exactly one page, so 1 .. 10 moves by 9.
  viewer.PageByWheel(112);
  EXPECT_EQ(viewer.GetRange(), (SPatternRange{10, 19}));
  EXPECT_EQ(viewer.GetCurves().numbers.front(), 10.0);
}

TEST_F(PatternViewerTest, ClosingHidesAndTheDocumentRedrawsOnlyWhileShown) {
  FillLesson(10);
  CPatternErrViewerDlg &viewer = Open();
  EXPECT_TRUE(Doc().m_patternErrViewerVisible.load());
  // Closing only hides the window. The object stays with m_windows, so the reference can still be
  // used below.
  viewer.close();
  EXPECT_FALSE(viewer.isVisible());
  EXPECT_FALSE(viewer.IsShown());
  EXPECT_FALSE(Doc().m_patternErrViewerVisible.load());
  Lesson().GetPattern(0)->SetOutput(0, 5.0);
  Doc().RefreshPatternErrorViewer();
  EXPECT_EQ(viewer.GetCurves().targets.front(), 0.1) << "no redraw while hidden";
  // Calling Open here would replace m_windows and leave the reference dangling; the command shows
  // the existing viewer again.
  m_windows->OnPatternErrorViewer();
  EXPECT_EQ(viewer.GetCurves().targets.front(), 5.0) << "shown and redrawn";
}

TEST_F(PatternViewerTest, TheCurvesAreDrawnRedAndBlue) {
  SetUpXor(0.0);
  // The outputs are recorded before the viewer opens, so the current curve has values to draw.
  Doc().EvaluateNetError();
  ASSERT_TRUE(Doc().WaitForRuns(5000));
  CPatternErrViewerDlg &viewer = Open();
  viewer.resize(760, 580);
  QApplication::processEvents();
  const QImage image = viewer.grab().toImage();
  // The picture is saved only when this variable names a folder; the checks do not depend on it.
  if (const char *folder = std::getenv("KV_VIEWER_PICTURES"))
    image.save(QString::fromUtf8(folder) + "/pattern_error_viewer.png");
  // Counts pixels over the whole window, controls included. Each channel may differ by up to 39,
  // which lets slightly blended edge pixels of a line count too.
  auto count = [&](QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        n += std::abs(pixel.red() - colour.red()) < 40 &&
             std::abs(pixel.green() - colour.green()) < 40 &&
             std::abs(pixel.blue() - colour.blue()) < 40;
      }
    return n;
  };
  EXPECT_GT(count(QColor(200, 0, 0)), 100) << "the red target curve";
  EXPECT_GT(count(QColor(0, 0, 200)), 100) << "the blue current curve";
}
