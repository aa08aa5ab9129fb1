//===- LessonSplitTest.cpp - Splitting a lesson in two --------------------===//

#include "lessons/LessonSplit.h"

#include "core/Utilities.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "lessons/LessonFile.h"
#include "platform/UiService.h"
#include "tests/lessons/LessonEditorFakes.h"
#include "tests/lessons/LessonTestData.h"
#include "tests/support/NetBuilder.h"
#include "tests/support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The share is patterns times percent over 100, rounded half up, and a split must move at least
// one pattern and leave at least one. For 10 patterns, 25 percent is 2.5 and moves 3, while 24
// percent is 2.4 and moves 2.
TEST(SplitPatternCountTest, RoundsHalfUpAndKeepsOnePattern) {
  struct Case {
    int64_t patterns;
    double percent;
    int64_t moved; ///< 0: refused
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // At 4 percent the share 0.4 rounds to nothing, and at 95 percent 9.5 rounds to all 10, so both
  // are refused. One pattern at 50 percent rounds to 1 and would leave none. NaN, negative and
  // huge percentages must be refused as well, not turned into a count.
  const Case cases[] = {
      {10, 25, 3}, {10, 24, 2}, {10, 4, 0},     {10, 5, 1},   {10, 100, 0},
      {10, 95, 0}, {10, 94, 9}, {10, 0, 0},     {10, -50, 0}, {10, nan, 0},
      {1, 50, 0},  {0, 50, 0},  {10, 1e300, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.patterns << " at " << c.percent);
    std::optional<int64_t> moved = SplitPatternCount(c.patterns, c.percent);
    // Zero can stand for a refusal in the table because a split that moves nothing is not a valid
    // result.
    if (c.moved == 0)
      EXPECT_FALSE(moved);
    else
      EXPECT_EQ(moved, c.moved);
  }
}

// Gives the tests an editor whose current lesson is filled so that a pattern's input tells its
// original 1-based position. After a split, the inputs alone show which patterns went where and in
// what order.
class LessonSplitTest : public ::testing::Test {
protected:
  /// The current lesson: 10 patterns with input p (from 1) and output -p,
  /// all named "New Pattern" but pattern 2, named "keep".
  void SetUp() override {
    CLesson &lesson = *m_editor.GetCurrentLesson();
    // Clear drops the patterns but keeps the columns, so both counts are set explicitly below
    // before the lesson is given its size.
    lesson.Clear();
    lesson.SetName("series");
    lesson.SetComment("ten steps");
    lesson.SetInputCount(1);
    lesson.SetOutputCount(1);
    lesson.GetNames().SetInputName(0, "x");
    lesson.GetNames().SetOutputName(0, "y");
    lesson.SetSize(10);
    for (int64_t p = 0; p < 10; ++p) {
      lesson.GetPattern(p)->SetInput(0, double(p + 1));
      lesson.GetPattern(p)->SetOutput(0, -double(p + 1));
    }
    lesson.GetPattern(1)->SetName("keep");
    // A current pattern other than 0 makes the reset to 0 after a split visible.
    lesson.SetCurrentPattern(5);
    // The editor has its own count fields beside the lesson's counts. With both at 0 a split is
    // refused, so they must match the lesson here.
    m_editor.SetInputCountField(1);
    m_editor.SetOutputCountField(1);
  }

  // Collects the first input of each pattern in lesson order; with the data of SetUp this is the
  // list of original positions.
  static std::vector<double> Inputs(const CLesson &lesson) {
    std::vector<double> inputs;
    for (int64_t p = 0; p < lesson.GetSize(); ++p)
      inputs.push_back(lesson.GetPattern(p)->GetInput(0));
    return inputs;
  }
  static Strings Names(const CLesson &lesson) {
    Strings names;
    for (int64_t p = 0; p < lesson.GetSize(); ++p)
      names.push_back(lesson.GetPattern(p)->GetName());
    return names;
  }

  CScriptedUiService m_ui;
  // The host is declared before the editor because the editor is built with its address; members
  // are built in this order and destroyed in reverse.
  CFakeHost m_host;
  CLessonEditor m_editor{&m_host};
};

// At 30 percent the last 3 of 10 patterns move, and the new lesson takes over the comment and
// column names but gets a name of its own.
TEST_F(LessonSplitTest, TailMovesTheLastPatternsInOrder) {
  ASSERT_TRUE(SplitLessonOrdered(m_editor, 30));
  ASSERT_EQ(m_editor.GetLessonCount(), 2);
  EXPECT_EQ(m_editor.GetCurrentLessonNumber(), 1);
  const CLesson &current = *m_editor.GetCurrentLesson();
  // Lesson numbers count from 1, so the split-off lesson is number 2 while the shortened one stays
  // current as number 1.
  const CLesson &split = *m_editor.GetLesson(2);
  EXPECT_EQ(Inputs(current), (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Inputs(split), (std::vector<double>{8, 9, 10}));
  EXPECT_EQ(split.GetPattern(2)->GetOutput(0), -10.0);
  // Patterns with the default name are renamed after their original position, so "P 8" is still
  // called that as the first pattern of the new lesson. A name given by the user, such as "keep",
  // is left alone.
  EXPECT_EQ(Names(current), (Strings{"P 1", "keep", "P 3", "P 4", "P 5", "P 6", "P 7"}));
  EXPECT_EQ(Names(split), (Strings{"P 8", "P 9", "P 10"}));
  EXPECT_EQ(split.GetName(), "Split Lesson");
  EXPECT_EQ(split.GetComment(), "ten steps");
  EXPECT_EQ(split.GetNames().GetInputNames(), Strings{"x"});
  EXPECT_EQ(split.GetNames().GetOutputNames(), Strings{"y"});
  EXPECT_EQ(current.GetCurrentPattern(), 0);
  EXPECT_EQ(split.GetCurrentPattern(), 0);
  // The current-output sets are divided along with the patterns: index 2 exists in the lesson of
  // three, and index 7 lies just past the end of the lesson of seven.
  EXPECT_NE(split.GetCurrentOutputSet(2), nullptr);
  EXPECT_EQ(current.GetCurrentOutputSet(7), nullptr);
}

// Repeats the draws by hand and then reseeds, so the result can be compared exactly. This ties the
// split to the number and order of its calls to the engine; an extra draw in it would make the
// test fail.
TEST_F(LessonSplitTest, RandomSplitFollowsTheSeededEngine) {
  // The expected positions come from the same draws: m times an index into
  // the positions not drawn yet.
  g_randomEngine.seed(1234);
  std::vector<double> remaining = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<bool> moves(10, false);
  std::vector<double> left = remaining;
  for (int drawn = 0; drawn < 3; ++drawn) {
    // The argument is the highest index wanted, here one less than the number of positions left.
    int64_t k = UniformRandomInt(int64_t(left.size()) - 1);
    // The list holds positions from 1, the flags are indexed from 0.
    moves[size_t(left[size_t(k)]) - 1] = true;
    // Removing the drawn position keeps it from being drawn twice and shrinks the range of the
    // next draw.
    left.erase(left.begin() + k);
  }
  std::vector<double> stays, moved;
  // Both lists are built in rising order, so a random split is also expected to keep the original
  // order within each lesson.
  for (size_t i = 0; i < 10; ++i)
    (moves[i] ? moved : stays).push_back(double(i + 1));

  // Seeding again replays the same three draws; 25 percent of 10 is 2.5, which rounds to 3.
  g_randomEngine.seed(1234);
  ASSERT_TRUE(SplitLessonRandom(m_editor, 25));
  EXPECT_EQ(Inputs(*m_editor.GetCurrentLesson()), stays);
  EXPECT_EQ(Inputs(*m_editor.GetLesson(2)), moved);
  for (const CLesson *lesson : {m_editor.GetCurrentLesson(), m_editor.GetLesson(2)}) {
    for (int64_t p = 0; p < lesson->GetSize(); ++p) {
      const CInOutSet &pattern = *lesson->GetPattern(p);
      const int64_t position = int64_t(pattern.GetInput(0));
      EXPECT_EQ(pattern.GetName(), position == 2 ? "keep" : "P " + std::to_string(position));
    }
  }
}

// A refused split must leave the lesson count, the size and the pattern names as they were,
// whichever method is used.
TEST_F(LessonSplitTest, EdgePercentagesChangeNothing) {
  for (double percent : {0.0, 4.0, 95.0, 100.0, -300.0}) {
    SCOPED_TRACE(percent);
    EXPECT_FALSE(SplitLessonOrdered(m_editor, percent));
    EXPECT_FALSE(SplitLessonRandom(m_editor, percent));
    EXPECT_EQ(m_editor.GetLessonCount(), 1);
    EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 10);
    // The default name shows that the renaming to positions does not happen before the percentage
    // is accepted.
    EXPECT_EQ(m_editor.GetCurrentLesson()->GetPattern(0)->GetName(), "New Pattern");
  }
  // 94 percent moves 9 and keeps one.
  ASSERT_TRUE(SplitLessonOrdered(m_editor, 94));
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 1);
  EXPECT_EQ(m_editor.GetLesson(2)->GetSize(), 9);
}

TEST_F(LessonSplitTest, PatternsThatDoNotFitTheirColumnsMoveWithTheirValues) {
  // Patterns 9 and 10 move; pattern 9 lost its output, pattern 10 has an
  // extra input. Both arrive shaped to the columns, none is lost.
  CLesson &current = *m_editor.GetCurrentLesson();
  // Changing the pattern directly bypasses the lesson, whose column counts stay at 1 and 1. That
  // is how the mismatch arises.
  current.GetPattern(8)->SetOutputCount(0);
  current.GetPattern(9)->AddInput(99.0);
  ASSERT_TRUE(SplitLessonOrdered(m_editor, 20));
  const CLesson &split = *m_editor.GetLesson(2);
  ASSERT_EQ(split.GetSize(), 2);
  EXPECT_EQ(split.GetPattern(0)->GetInputs(), (std::vector<double>{9.0}));
  // The lost output is filled with 0.0; in the next pattern the extra 99.0 is dropped because no
  // column holds it.
  EXPECT_EQ(split.GetPattern(0)->GetOutputs(), (std::vector<double>{0.0}));
  EXPECT_EQ(split.GetPattern(1)->GetInputs(), (std::vector<double>{10.0}));
  EXPECT_EQ(split.GetPattern(1)->GetOutputs(), (std::vector<double>{-10.0}));
  EXPECT_EQ(Inputs(current), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// The preset method follows from the net: with memory the order of patterns matters, so the tail
// is split off, otherwise the patterns are picked at random.
TEST(SplitPresetTest, NetsWithMemoryPresetTheTail) {
  // A layered net i -> h -> o with links of length 1, recovery times 1,
  // input sustain 1 and no other sustain has no memory; each change below
  // gives it some.
  struct SNet {
    CNeuronNet net;
    CNeuron *i = nullptr, *h = nullptr, *o = nullptr;
  };
  struct Case {
    const char *what;
    void (*change)(SNet &);
    bool memory;
  } cases[] = {
      {"layered", [](SNet &) {}, false},
      {"link of length 2", [](SNet &n) { CNetBuilder(n.net).Link(n.i, n.o, 0.5, 2); }, true},
      {"loop-back link", [](SNet &n) { CNetBuilder(n.net).Link(n.o, n.h); }, true},
      {"recovery time 2", [](SNet &n) { n.h->m_outputRecovTime = 2; }, true},
      {"input sustain below 1", [](SNet &n) { n.i->m_actSustain = 0.5; }, true},
      {"hidden sustain above 0", [](SNet &n) { n.h->m_actSustain = 0.25; }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case changes a fresh net, so the changes do not add up.
    SNet n;
    CNetBuilder build(n.net);
    n.i = build.Neuron(NT_INPUT, "i", CPoint(100, 100));
    n.h = build.Neuron(NT_HIDDEN, "h", CPoint(100, 300));
    n.o = build.Neuron(NT_OUTPUT, "o", CPoint(100, 500));
    n.i->m_actSustain = 1.0;
    build.Link(n.i, n.h);
    build.Link(n.h, n.o);
    c.change(n);
    EXPECT_EQ(NetHasMemory(n.net), c.memory);
    // The net stays structurally valid with the change, so a reported memory does not come from a
    // broken net.
    EXPECT_TRUE(n.net.IsStructureValid());

    CScriptedUiService ui;
    CFakeHost host;
    host.net = &n.net;
    CLessonEditor editor(&host);
    EXPECT_EQ(PresetSplitMethod(editor), c.memory ? SPLIT_TAIL : SPLIT_RANDOM);
  }
  // An editor without a host has no net to look at and falls back to the random method.
  CLessonEditor withoutNet;
  EXPECT_EQ(PresetSplitMethod(withoutNet), SPLIT_RANDOM);
}

TEST_F(LessonSplitTest, ThePresetPercentageSplitsAQuarterOff) {
  // The dialog's preset, taken as it stands, splits 10 patterns as 7 and 3
  // (a quarter, rounded half up), by either method.
  ASSERT_TRUE(SplitLessonOrdered(m_editor, kSplitPresetPercent));
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 7);
  EXPECT_EQ(m_editor.GetLesson(2)->GetSize(), 3);
  // The second split works on the 7 patterns left in the current lesson: a quarter is 1.75, which
  // rounds to 2 and leaves 5. The new lesson becomes number 3.
  ASSERT_TRUE(SplitLessonRandom(m_editor, kSplitPresetPercent));
  EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 5);
  EXPECT_EQ(m_editor.GetLesson(3)->GetSize(), 2);
}

// Half of 10 patterns would be a valid share, so the refusal comes from the two column fields
// being 0.
TEST_F(LessonSplitTest, NoColumnsRefused) {
  m_editor.SetInputCountField(0);
  m_editor.SetOutputCountField(0);
  EXPECT_FALSE(SplitLessonOrdered(m_editor, 50));
  EXPECT_EQ(m_editor.GetLessonCount(), 1);
}

TEST_F(LessonSplitTest, CommandChecksAndMessages) {
  // The check returns a message when the lesson cannot be split, and nothing when it can.
  EXPECT_FALSE(CheckSplitSource(m_editor));
  // Both runs show one message box, success or error, so an answer is queued before each.
  m_ui.QueueAnswer(IDOK);
  EXPECT_TRUE(RunSplitCommand(m_editor, 50, SPLIT_TAIL));
  m_ui.QueueAnswer(IDOK);
  // The first run left 5 patterns in the current lesson, and 1 percent of them rounds to 0, which
  // is refused.
  EXPECT_FALSE(RunSplitCommand(m_editor, 1, SPLIT_RANDOM));
  auto boxes = m_ui.GetBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Lesson successfully split!");
  EXPECT_EQ(boxes[1].caption, "Unable to Split Lesson");
  // The mask picks the icon bits out of the box type, so the buttons do not matter here.
  EXPECT_EQ(boxes[1].type & MB_ICONMASK, MB_ICONERROR);

  // Deleting 4 of the 5 remaining patterns leaves one, which is too few to split.
  m_editor.GetCurrentLesson()->DeletePatterns(0, 4);
  EXPECT_EQ(CheckSplitSource(m_editor), "The current lesson has less than two patterns!");
}

} // namespace

namespace {

// Adds a temporary folder for lesson files to the 10-pattern lesson of the base fixture.
class AppendLessonTest : public LessonSplitTest {
protected:
  CTempFolder m_folder;
};

TEST_F(AppendLessonTest, AppendsThePatternsOfAFile) {
  CLesson other;
  other.Clone(*m_editor.GetCurrentLesson());
  // Removing the first 7 leaves the patterns with inputs 8, 9 and 10, which are then easy to find
  // at the end of the current lesson.
  other.DeletePatterns(0, 7);
  other.SetEncrypted(true);
  other.SetPassword("secret");
  const std::string path = m_folder.Path("other.kvl");
  ASSERT_TRUE(WriteLessonFile(path, other));

  CLesson &current = *m_editor.GetCurrentLesson();
  current.SetFilePath("/my/lesson.kvl");
  m_ui.QueuePassword(SPasswordEntry{"secret", false});
  m_ui.QueueAnswer(IDOK);
  EXPECT_EQ(AppendLessonToCurrent(m_editor, path), 3);
  EXPECT_EQ(Inputs(current), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 8, 9, 10}));
  // Only patterns are taken from the file: the encryption and path of the current lesson stay its
  // own, though the file was encrypted.
  EXPECT_FALSE(current.IsEncrypted());
  EXPECT_EQ(current.GetFilePath(), "/my/lesson.kvl");
  ASSERT_FALSE(m_ui.GetBoxes().empty());
  EXPECT_EQ(m_ui.GetBoxes().back().text, "3 patterns successfully appended to current lesson!");
  EXPECT_EQ(m_host.viewerUpdates, 1);

  // The viewer shows another lesson: not told.
  m_editor.SetLessonCount(2, false);
  // The viewer is pointed at lesson 2 by hand while the patterns go to another lesson, so its
  // display is not affected.
  m_editor.SetNetErrLessonManually(true);
  m_editor.SetNetErrLessonNumber(2);
  m_host.viewerUpdates = 0;
  // The file is read anew, so the password is asked for again.
  m_ui.QueuePassword(SPasswordEntry{"secret", false});
  m_ui.QueueAnswer(IDOK);
  EXPECT_EQ(AppendLessonToCurrent(m_editor, path), 3);
  EXPECT_EQ(m_host.viewerUpdates, 0);
}

// Whatever stops the append, it returns 0 and the current lesson keeps its 10 patterns.
TEST_F(AppendLessonTest, RefusalsChangeNothing) {
  CLesson wrongCounts;
  wrongCounts.SetInputCount(1);
  wrongCounts.SetOutputCount(2);
  // One pattern makes sure that this file is refused for its column counts and not for being
  // empty.
  wrongCounts.SetSize(1);
  CLesson empty;
  // The counts match the current lesson, so only the lack of patterns can stop this file.
  empty.SetInputCount(1);
  empty.SetOutputCount(1);
  ASSERT_TRUE(WriteLessonFile(m_folder.Path("wrong.kvl"), wrongCounts));
  ASSERT_TRUE(WriteLessonFile(m_folder.Path("empty.kvl"), empty));
  WriteFileBytes(m_folder.Path("damaged.kvl"), {0x5A, 0xA5, 0xA5, 0x5A, 0xFF, 0xFF});
  struct Case {
    const char *file;
    const char *message; ///< nullptr: none
    bool viewerTold;
  };
  CLesson locked;
  locked.Clone(*m_editor.GetCurrentLesson());
  locked.SetEncrypted(true);
  locked.SetPassword("pw");
  ASSERT_TRUE(WriteLessonFile(m_folder.Path("locked.kvl"), locked));
  // The pattern error viewer is told when the file was opened and its
  // reading ended (refused or damaged), not when the command ended early.
  const Case cases[] = {
      {"none.kvl", "Unable to load lesson!\r\nCannot open file.", false},
      {"wrong.kvl", "The lesson to append has a different number\r\nof inputs and/or outputs !",
       false},
      {"empty.kvl", "The lesson to append is empty!", false},
      {"damaged.kvl", nullptr, true},
      {"locked.kvl", nullptr, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    // Boxes pile up over the cases, so each case compares with the number before it.
    const size_t boxes = m_ui.GetBoxes().size();
    if (c.message)
      m_ui.QueueAnswer(IDOK);
    // Without a password the locked lesson cannot be read, and the append ends with no message
    // box.
    if (std::string(c.file) == "locked.kvl")
      m_ui.QueuePassword(std::nullopt);
    m_host.viewerUpdates = 0;
    EXPECT_EQ(AppendLessonToCurrent(m_editor, m_folder.Path(c.file)), 0);
    EXPECT_EQ(m_editor.GetCurrentLesson()->GetSize(), 10);
    EXPECT_EQ(m_host.viewerUpdates, c.viewerTold ? 1 : 0);
    if (c.message) {
      ASSERT_EQ(m_ui.GetBoxes().size(), boxes + 1);
      EXPECT_EQ(m_ui.GetBoxes().back().text, c.message);
      EXPECT_EQ(m_ui.GetBoxes().back().caption, "Error");
    } else {
      EXPECT_EQ(m_ui.GetBoxes().size(), boxes);
    }
  }
}

} // namespace
