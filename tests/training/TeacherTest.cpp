//===- TeacherTest.cpp - The teacher base: record, pass, checks, errors ---===//

#include "training/Teacher.h"

#include "core/Link.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/NeuronLayer.h"
#include "core/Utilities.h"
#include "platform/AppMessages.h"
#include "platform/MessageChannel.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ByteBuilder.h"
#include "tests/training/TeacherTestSupport.h"
#include "training/NetErrorFunction.h"
#include "training/ScriptedElements.h"
#include "training/TeachRunState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

namespace {

//===----------------------------------------------------------------------===//
// Record
//===----------------------------------------------------------------------===//

/// A teacher with every stored field away from its default.
void SetDistinctValues(CTeacher &t) {
  // Each flag here is the opposite of the constructor's default that TeacherOldRecord checks, so a
  // field that is not stored, read or copied shows up as a difference.
  t.m_name = "Mine";
  t.m_patternReps = 3;
  t.m_lessonReps = 4;
  // 0.125 and 0.0625 are powers of two, so they have exact binary values and the byte comparisons
  // need no tolerance.
  t.m_learnRate = 0.125;
  t.m_targetNetError = 0.0625;
  t.m_batch = true;
  t.m_reapplyPattern = false;
  t.m_useLesson = false;
  t.m_weblinkRemoteControl = true;
  t.m_weblinkSync = false;
  t.m_waitForWeblinkData = false;
  t.m_patternSelect = RAND_ORDER;
  t.m_resetNetBeforeLesson = true;
  t.m_renameWinners = true;
  t.m_onTheFlyNetError = true;
}

// The expected bytes are built by hand instead of being taken from a stored teacher, so an error
// made alike in storing and reading still shows. Any change of field order or width breaks this
// test.
TEST(TeacherRecord, SchemaEightIsTheTableFieldByField) {
  CTeacher teacher;
  SetDistinctValues(teacher);
  ByteBuilder expected;
  expected.NewClass("CTeacher", 8).Str("Mine").I32(3).I32(4).F64(0.125).F64(0.0625);
  // In order: batch 1, re-apply 0, use lesson 0, remote control 1, sync 0, wait for data 0,
  // pattern selection 2 (RAND_ORDER), net reset 1, rename winners 1, on-the-fly net error 1.
  expected.U8(1).U8(0).U8(0).U8(1).U8(0).U8(0).U8(2).U8(1).U8(1).U8(1);
  EXPECT_EQ(StoreObject(teacher), expected.Get());

  // Reads the hand-built bytes, not the stored ones, and stores the result again, which compares
  // all stored fields at once.
  std::unique_ptr<CTeacher> read = LoadObject<CTeacher>(expected.Get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(StoreObject(*read), expected.Get());
  // Reading leaves the schema in this process-wide value, from which SerializeTeacherReal then
  // takes the width of a subclass's numbers.
  EXPECT_EQ(g_teacherSchemaRead.load(), 8u);
}

TEST(TeacherRecord, TruncatedRecordThrows) {
  CTeacher teacher;
  SetDistinctValues(teacher);
  // Uses the record with all its fields, so the cuts also fall among the trailing flag bytes.
  ExpectEveryTruncationThrows(StoreObject(teacher),
                              [](const std::vector<uint8_t> &cut) { LoadObject<CTeacher>(cut); });
}

/// One older record: the schema, the bytes after the class record, and what
/// the teacher holds after reading them.
struct SOldRecord {
  // Written into the class record and also expected in g_teacherSchemaRead after the load.
  unsigned schema;
  bool hasCommonFlags;  // fields 7-11
  bool hasSelection;    // field 12
  // One flag stands for both bytes, which suits schemas 3 and 7. A row for schema 5, which has
  // field 13 but not 14, would need the flag split.
  bool hasResetRename;  // fields 13-14 (13 from schema 5, 14 from 6)
  bool hasOnTheFly;     // field 15
};

class TeacherOldRecord : public testing::TestWithParam<SOldRecord> {};

// The row's flags are used twice: first to choose the bytes that are written, then to work out the
// expected values. A field left out of the record must still hold its default.
TEST_P(TeacherOldRecord, ReadsTheFieldsOfItsSchema) {
  const SOldRecord &row = GetParam();
  ByteBuilder b;
  b.NewClass("CTeacher", row.schema).Str("Old").I32(7).I32(9);
  // 0.5 and 0.25 are exact in float32, so they widen to the same doubles and the checks below hold
  // without rounding.
  b.F32(0.5f).F32(0.25f).U8(1); // float32 numbers in every schema but 8
  // Re-apply 0, use lesson 0, remote control 1, sync 0, wait 0: each byte is the opposite of its
  // field's default, so a skipped byte cannot pass for a read one.
  if (row.hasCommonFlags)
    b.U8(0).U8(0).U8(1).U8(0).U8(0);
  // 2 is RAND_ORDER, while a record without this byte leaves ORDERED.
  if (row.hasSelection)
    b.U8(2);
  if (row.hasResetRename)
    b.U8(1).U8(1);
  if (row.hasOnTheFly)
    b.U8(1);

  std::unique_ptr<CTeacher> t;
  // LoadWith returns the number of bytes taken. Compared with the record's size, it catches a
  // reader that stops early, which the field values alone might not show for a short record.
  uint64_t used = LoadWith(b.Get(), [&t](CArchive &ar) { t = ar.ReadNewObjectAs<CTeacher>(); });
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(used, b.Size()) << "the record takes exactly its fields";
  EXPECT_EQ(g_teacherSchemaRead.load(), row.schema);

  EXPECT_EQ(t->m_name, "Old");
  EXPECT_EQ(t->m_patternReps, 7);
  EXPECT_EQ(t->m_lessonReps, 9);
  EXPECT_DOUBLE_EQ(t->m_learnRate, 0.5);
  EXPECT_DOUBLE_EQ(t->m_targetNetError, 0.25);
  EXPECT_TRUE(t->m_batch);
  // Fields the schema lacks keep the constructor's defaults.
  EXPECT_EQ(t->m_reapplyPattern, !row.hasCommonFlags);
  // The default is true and the stored byte 0, hence the negation: schema 7 gives false, schema 1
  // keeps true.
  EXPECT_EQ(t->m_useLesson, !row.hasCommonFlags);
  // Not negated like its neighbours, because the default is false and the stored byte is 1.
  EXPECT_EQ(t->m_weblinkRemoteControl, row.hasCommonFlags);
  EXPECT_EQ(t->m_weblinkSync, !row.hasCommonFlags);
  EXPECT_EQ(t->m_waitForWeblinkData, !row.hasCommonFlags);
  EXPECT_EQ(t->m_patternSelect, row.hasSelection ? RAND_ORDER : ORDERED);
  EXPECT_EQ(t->m_resetNetBeforeLesson, row.hasResetRename);
  EXPECT_EQ(t->m_renameWinners, row.hasResetRename);
  EXPECT_EQ(t->m_onTheFlyNetError, row.hasOnTheFly);
}

// Schemas 0 and 1 end after the batch byte, and so does 9: a schema above 8 is read as the short
// form with float32 numbers, not as an extension of 8.
INSTANTIATE_TEST_SUITE_P(Schemas, TeacherOldRecord,
                         testing::Values(SOldRecord{0, false, false, false, false},
                                         SOldRecord{1, false, false, false, false},
                                         SOldRecord{3, true, true, false, false},
                                         SOldRecord{7, true, true, true, true},
                                         SOldRecord{9, false, false, false, false}),
                         [](const testing::TestParamInfo<SOldRecord> &param) {
                           // The name comes from the schema alone, so two rows with the same
                           // schema would clash: test names within a suite must be unique.
                           return "Schema" + std::to_string(param.param.schema);
                         });

// SerializeTeacherReal has no schema parameter. It relies on the value left by the last teacher
// read, so a subclass must call it after CTeacher::Serialize; here the test sets that value by
// hand.
TEST(TeacherRecord, SubclassNumbersFollowTheSchemaRead) {
  // What a subclass's Serialize does after CTeacher::Serialize.
  g_teacherSchemaRead.store(7);
  double value = 0.0;
  // Under schema 7 a number takes 4 bytes; the returned count proves the width, the value proves
  // the conversion.
  EXPECT_EQ(LoadWith(ByteBuilder().F32(1.5f).Get(),
                     [&value](CArchive &ar) { SerializeTeacherReal(ar, value); }),
            4u);
  EXPECT_DOUBLE_EQ(value, 1.5);
  g_teacherSchemaRead.store(8);
  // The same call under schema 8 takes 8 bytes.
  EXPECT_EQ(LoadWith(ByteBuilder().F64(2.25).Get(),
                     [&value](CArchive &ar) { SerializeTeacherReal(ar, value); }),
            8u);
  EXPECT_DOUBLE_EQ(value, 2.25);
  // Storing gives float64, the width that schema 8 records use.
  EXPECT_EQ(StoreWith([](CArchive &ar) {
              double v = 3.5;
              SerializeTeacherReal(ar, v);
            }),
            ByteBuilder().F64(3.5).Get());
}

// The source gets both stored settings and run state. Equal records prove that the settings
// arrived, and the single checks after that cover members that are not in the record.
TEST(TeacherSettings, CopySettingsCopiesTheSettingsOnly) {
  CTeacher from;
  SetDistinctValues(from);
  from.m_currentPatternIndex = 12;
  from.m_trainLast = 30;
  from.m_errorText = "reasons";
  from.m_stopRequest.store(true);
  from.m_summandCount = 5;
  CTeacher to;
  to.CopySettings(from);
  EXPECT_EQ(StoreObject(to), StoreObject(from));
  // The pattern index is not in the record, yet it is copied with the settings, so the comparison
  // of the records would not notice its loss.
  EXPECT_EQ(to.m_currentPatternIndex, 12);
  // The training range stays with the target teacher: 0, not the 30 of the source.
  EXPECT_EQ(to.m_trainLast, 0);
  EXPECT_TRUE(to.m_errorText.empty());
  // A stop request must not travel with the settings, or the copy would end its first pass early.
  EXPECT_FALSE(to.m_stopRequest.load());
  EXPECT_EQ(to.m_summandCount, 0);
}

// The error graph kind follows m_supervised, 1 when set and 0 when clear, and is asked anew after
// the flag changes.
TEST(TeacherBase, BaseAnswersOfTheVirtualInterface) {
  CRecordingTeacher supervised;
  EXPECT_EQ(supervised.GetTypeName(), "undefined");
  EXPECT_EQ(supervised.GetErrorGraphKind(), 1);
  EXPECT_EQ(supervised.Clone(), nullptr);
  EXPECT_EQ(supervised.ProcessNeuron(nullptr, false), TR_NOT_COMPATIBLE);
  supervised.m_supervised = false;
  EXPECT_EQ(supervised.GetErrorGraphKind(), 0);

  // Both flags are set, but only the missing neurons are reported, and they alone make the check
  // fail.
  EXPECT_FALSE(supervised.CheckNet(NSF_NO_NEURONS | NSF_NO_INPUT_NEURONS));
  EXPECT_EQ(supervised.m_errorText, "- There are no neurons in the net!\r\n\r\n");
  // Missing input neurons alone are accepted. The call also clears the text left by the failed
  // check before it.
  EXPECT_TRUE(supervised.CheckNet(NSF_NO_INPUT_NEURONS));
  EXPECT_TRUE(supervised.m_errorText.empty());
}

//===----------------------------------------------------------------------===//
// Pattern orders
//===----------------------------------------------------------------------===//

TEST(TeachLesson, OrderedTeachesTheRangeInOrder) {
  // The lesson has six patterns, 0 to 5. The range 1 to 4 is inclusive at both ends and leaves out
  // one pattern on each side.
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 6);
  teacher.m_trainFirst = 1;
  teacher.m_trainLast = 4;
  EXPECT_EQ(teacher.TeachLesson(), TR_OK);
  EXPECT_EQ(teacher.m_taught, (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_TRUE(setup.lesson->AreCurrentOutputsValid());
}

// A pass makes as many draws as the range has patterns, here ten, but an index may come up several
// times and others not at all.
TEST(TeachLesson, RandomSelectionDrawsWithReplacement) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 10);
  teacher.m_patternSelect = RAND_SELECT;
  // A fixed seed makes the draws repeatable. The engine is process-wide, so the seed has to be set
  // before the first pass.
  g_randomEngine.seed(1234);
  bool sawRepeat = false;
  for (int pass = 0; pass < 20; ++pass) {
    teacher.m_taught.clear();
    ASSERT_EQ(teacher.TeachLesson(), TR_OK);
    ASSERT_EQ(teacher.m_taught.size(), 10u);
    for (int64_t index : teacher.m_taught) {
      EXPECT_GE(index, 0);
      EXPECT_LE(index, 9);
    }
    // The set drops duplicates: the draws 3, 7, 3 would leave two entries, so fewer than ten
    // entries mean that a pattern was repeated.
    std::set<int64_t> distinct(teacher.m_taught.begin(), teacher.m_taught.end());
    sawRepeat = sawRepeat || distinct.size() < 10;
  }
  EXPECT_TRUE(sawRepeat) << "20 passes of 10 draws without a single repeat";
}

// Sorting a copy of the taught indexes must give exactly 2 to 9, which rules out repeats, gaps and
// indexes outside the range in one comparison.
TEST(TeachLesson, RandomOrderTeachesEachIndexOncePerPass) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 12);
  teacher.m_trainFirst = 2;
  teacher.m_trainLast = 9;
  teacher.m_patternSelect = RAND_ORDER;
  g_randomEngine.seed(99);
  bool sawShuffle = false;
  for (int pass = 0; pass < 5; ++pass) {
    teacher.m_taught.clear();
    ASSERT_EQ(teacher.TeachLesson(), TR_OK);
    std::vector<int64_t> sorted = teacher.m_taught;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int64_t>{2, 3, 4, 5, 6, 7, 8, 9}));
    // A pass counts as shuffled when it differs from its sorted copy. One pass could come out
    // ascending by chance, so a single shuffled pass out of five is enough.
    sawShuffle = sawShuffle || sorted != teacher.m_taught;
  }
  EXPECT_TRUE(sawShuffle);
}

// The lesson holds four patterns, but with m_useLesson off the pass neither walks the range nor
// depends on its length: there is one step, with index 0.
TEST(TeachLesson, UseLessonOffIsOnePatternStepWithIndexZero) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 4);
  teacher.m_useLesson = false;
  EXPECT_EQ(teacher.TeachLesson(), TR_OK);
  EXPECT_EQ(teacher.m_taught, (std::vector<int64_t>{0}));
}

/// A stop in the middle of a pass: only RAND_ORDER with batch learning
/// applies the accumulated changes before it returns 3.
struct SStopRow {
  // The pattern order under which the pass is stopped.
  uint8_t select;
  bool batch;
  // How many times the accumulated batch changes are expected to be applied, 0 or 1.
  int applied;
};

class TeachLessonStop : public testing::TestWithParam<SStopRow> {};

// Stopping after three of eight patterns leaves the pass incomplete under each order. The rows
// differ only in whether the changes summed up so far are applied.
TEST_P(TeachLessonStop, ReturnsAbortedAndAppliesBatchOnlyForRandomOrder) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 8);
  teacher.m_patternSelect = GetParam().select;
  teacher.m_batch = GetParam().batch;
  teacher.m_stopAfter = 3;
  EXPECT_EQ(teacher.TeachLesson(), TR_TEACH_ABORTED);
  EXPECT_EQ(teacher.m_taught.size(), 3u);
  EXPECT_EQ(teacher.m_batchApplied, GetParam().applied);
  EXPECT_FALSE(setup.lesson->AreCurrentOutputsValid()) << "an aborted pass is not complete";
}

// The second row shows that random order alone is not enough, the last two that batch learning
// alone is not enough.
INSTANTIATE_TEST_SUITE_P(Orders, TeachLessonStop,
                         testing::Values(SStopRow{RAND_ORDER, true, 1},
                                         SStopRow{RAND_ORDER, false, 0},
                                         SStopRow{ORDERED, true, 0},
                                         SStopRow{RAND_SELECT, true, 0}));

// The failing pattern is itself in the list, as the teacher records an index before it fails: 0,
// 1, 2 for a failure at 2. The patterns 3 and 4 are not tried.
TEST(TeachLesson, APatternFailureEndsThePassWithItsCode) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 5);
  teacher.m_failAt = 2;
  teacher.m_failCode = TR_ACT_FUNC_NOT_SUPPORTED;
  EXPECT_EQ(teacher.TeachLesson(), TR_ACT_FUNC_NOT_SUPPORTED);
  EXPECT_EQ(teacher.m_taught, (std::vector<int64_t>{0, 1, 2}));
}

TEST(TeachLesson, TheViewIsUpdatedForItsCurrentPatternOnly) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 4);
  teacher.m_viewLesson = setup.lesson.get();
  // Only the step that teaches pattern 2 may ask for a redraw; the other three steps pass without
  // a message.
  setup.lesson->SetCurrentPattern(2);
  std::vector<intptr_t> hints;
  CMessageChannel &channel = CMessageChannel::Default();
  // The handler plays the view: it sets the acknowledge event, because the teaching thread waits
  // for it after asking for a redraw and would otherwise run into its time-out.
  channel.Attach([&hints](SAppMessage &message) {
    if (message.id == WM_APP_UPDATE_VIEW) {
      hints.push_back(message.wParam);
      g_teachViewAckEvent.Set();
    }
  });
  EXPECT_EQ(teacher.TeachLesson(), TR_OK);
  // The second pass runs with view updates off and must add no hint. The switch is process-wide
  // and is therefore turned on again afterwards.
  g_updateViewDuringTeach.store(false);
  EXPECT_EQ(teacher.TeachLesson(), TR_OK);
  g_updateViewDuringTeach.store(true);
  // The handler refers to the local hints, so it has to be detached before they go out of scope.
  channel.Detach();
  EXPECT_EQ(hints, (std::vector<intptr_t>{2})) << "one complete redraw, for pattern 2";
}

// A worker of a multi-threaded step teaches while its teach thread holds the
// step lock; the GUI thread may be waiting for that lock (a script command
// between two steps) and could not answer a hand-shake, and a view drawing
// while the step goes on could wait for a lock the step holds: the worker
// neither posts nor waits.
TEST(TeachLesson, AWorkerWhoseTeachThreadHoldsTheStepLockLeavesTheViewAlone) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 4);
  teacher.m_viewLesson = setup.lesson.get();
  setup.lesson->SetCurrentPattern(2);
  std::vector<intptr_t> hints;
  CMessageChannel &channel = CMessageChannel::Default();
  // Unlike the handler of the test above, this one does not acknowledge, so a worker that did wait
  // would run into the time-out.
  channel.Attach([&hints](SAppMessage &message) {
    if (message.id == WM_APP_UPDATE_VIEW)
      hints.push_back(message.wParam);
  });

  std::atomic<bool> holding{false};
  std::atomic<bool> release{false};
  // Holds the step lock on a thread of its own until release is set, so that the worker meets a
  // lock held by another thread.
  std::thread teachThread([&] {
    CRunStepHold hold;
    holding.store(true);
    while (!release.load())
      std::this_thread::yield();
  });
  // Teaching may begin only when the lock is really held; otherwise the worker could find it free
  // and start the hand-shake.
  while (!holding.load())
    std::this_thread::yield();
  // The pass runs on a third thread, neither the lock's holder nor the one that attached the
  // channel. It is joined while the lock is still held.
  std::thread([&teacher] {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(teacher.TeachLesson(), TR_OK);
    // A wait for the view would have run out its time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(CTeacher::kViewAckTimeoutMs));
  }).join();
  release.store(true);
  teachThread.join();
  // Delivers whatever was posted from other threads. Without it the empty list would prove
  // nothing, since a message could still be waiting in the channel.
  channel.Pump();
  EXPECT_TRUE(hints.empty());
  // The run's thread owes the view the step's end, once.
  EXPECT_TRUE(teacher.TakeOwedViewUpdate());
  // Taking the owed update clears it, so a second call finds nothing and the view is not redrawn
  // twice for one step.
  EXPECT_FALSE(teacher.TakeOwedViewUpdate());

  // Once the step lock is free, the hand-shake is back.
  std::thread alone([&teacher] { EXPECT_EQ(teacher.TeachLesson(), TR_OK); });
  // This thread has to pump while the other one teaches: the handler fills hints, and the
  // condition then sets the acknowledge event that the teaching thread waits for. Joining first
  // would leave that thread waiting for an answer that nobody gives.
  EXPECT_TRUE(channel.PumpUntil([&hints] {
    if (!hints.empty())
      g_teachViewAckEvent.Set(); // the view drew it
    return !hints.empty();
  }, 10000));
  alone.join();
  channel.Detach();
  EXPECT_EQ(hints, (std::vector<intptr_t>{2}));
  // A completed hand-shake leaves no debt; only a step that had to skip the view does.
  EXPECT_FALSE(teacher.TakeOwedViewUpdate()) << "the teach thread showed it itself";
}

//===----------------------------------------------------------------------===//
// Checks
//===----------------------------------------------------------------------===//

/// A broken set-up and the code TeachLesson returns for it, before any
/// pattern is taught.
struct SCheckRow {
  // Printed when the check fails, since several rows share a code.
  const char *what;
  int code;
  // Changes a working set-up. The third parameter is an empty slot that takes ownership of a
  // substitute lesson, because the teacher gets only a raw pointer to it.
  void (*breakIt)(CRecordingTeacher &, STeachSetup &, std::unique_ptr<CLesson> &);
};

class TeachLessonCheck : public testing::TestWithParam<SCheckRow> {};

// The set-up is valid until breakIt changes it, so the code can be put down to that one change.
// The empty list of taught patterns shows that the checks come before the first step.
TEST_P(TeachLessonCheck, FailsBeforeTeaching) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 4);
  // Lives in the test's body so that a substitute lesson outlasts the TeachLesson call.
  std::unique_ptr<CLesson> other;
  GetParam().breakIt(teacher, setup, other);
  EXPECT_EQ(teacher.TeachLesson(), GetParam().code) << GetParam().what;
  EXPECT_TRUE(teacher.m_taught.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TeachLessonCheck,
    testing::Values(
        SCheckRow{"lesson does not fit", TR_LESSON_FORMAT,
                  [](CRecordingTeacher &tc, STeachSetup &, std::unique_ptr<CLesson> &ol) {
                    // The lesson serves for both training and net error, and the training lesson's
                    // code is the one returned.
                    ol = MakeLesson(3, "Nope", "Out");
                    tc.m_lesson = ol.get();
                    tc.m_netErrLesson = ol.get();
                  }},
        SCheckRow{"first index past the lesson", TR_PATTERN_MISSING,
                  [](CRecordingTeacher &tc, STeachSetup &, std::unique_ptr<CLesson> &) {
                    // Four patterns have the indexes 0 to 3, so 4 is the first invalid one. Both
                    // ends are set to keep the range itself in order.
                    tc.m_trainFirst = 4;
                    tc.m_trainLast = 4;
                  }},
        SCheckRow{"last index past the lesson", TR_PATTERN_MISSING,
                  [](CRecordingTeacher &tc, STeachSetup &, std::unique_ptr<CLesson> &) {
                    // The first index stays valid; only the end of the range is outside the
                    // lesson.
                    tc.m_trainLast = 9;
                  }},
        SCheckRow{"last before first", TR_PATTERN_MISSING,
                  [](CRecordingTeacher &tc, STeachSetup &, std::unique_ptr<CLesson> &) {
                    // Both indexes exist in the lesson. The reversed order alone makes the
                    // training range invalid, whereas EvaluateNetErrLesson accepts a reversed
                    // range as empty.
                    tc.m_trainFirst = 2;
                    tc.m_trainLast = 1;
                  }},
        SCheckRow{"net without neurons", TR_NOT_COMPATIBLE,
                  [](CRecordingTeacher &tc, STeachSetup &su, std::unique_ptr<CLesson> &) {
                    su.net.DeleteContents();
                    // The teacher still points to a net, though one without neurons, so the code
                    // is not that of a missing net.
                    tc.m_net = &su.net;
                  }},
        SCheckRow{"training lesson empty", TR_LESSON_EMPTY,
                  [](CRecordingTeacher &tc, STeachSetup &, std::unique_ptr<CLesson> &ol) {
                    ol = MakeLesson(0);
                    // The net-error lesson stays the fitting one, which keeps this case apart from
                    // the next code.
                    tc.m_lesson = ol.get();
                  }},
        SCheckRow{"net-error lesson empty", TR_NET_ERR_LESSON_EMPTY,
                  [](CRecordingTeacher &tc, STeachSetup &, std::unique_ptr<CLesson> &ol) {
                    ol = MakeLesson(0);
                    tc.m_netErrLesson = ol.get();
                  }},
        SCheckRow{"net-error lesson does not fit", TR_NET_ERR_LESSON_FORMAT,
                  [](CRecordingTeacher &tc, STeachSetup &, std::unique_ptr<CLesson> &ol) {
                    // The input name fits and the output name does not; one misfit is enough to
                    // refuse the net-error lesson.
                    ol = MakeLesson(2, "In", "Elsewhere");
                    tc.m_netErrLesson = ol.get();
                  }}),
    [](const testing::TestParamInfo<SCheckRow> &param) {
      // The index is needed because three rows expect TR_PATTERN_MISSING and would otherwise get
      // the same name.
      return "Code" + std::to_string(param.param.code) + "_" + std::to_string(param.index);
    });

// A supervised teacher needs target outputs, so a misfit is an error. An unsupervised one switches
// the lesson's output data off and goes on. The supervised case runs first, as the switch is kept
// in the lesson and would still be set.
TEST(TeachLessonCheck, UnsupervisedTeacherDropsTheOutputsThatDoNotFit) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 3);
  std::unique_ptr<CLesson> lesson = MakeLesson(3, "In", "NoSuchOutput");
  teacher.m_lesson = lesson.get();
  teacher.m_netErrLesson = lesson.get();
  EXPECT_EQ(teacher.TeachLesson(), TR_LESSON_FORMAT) << "supervised";
  EXPECT_FALSE(lesson->IsOutDataDisabled());

  teacher.m_supervised = false;
  EXPECT_EQ(teacher.TeachLesson(), TR_OK);
  EXPECT_TRUE(lesson->IsOutDataDisabled());
  EXPECT_EQ(teacher.m_taught.size(), 3u);
}

// Dropping the outputs cannot help here: the inputs are needed by both kinds of teacher, so the
// misfit remains an error.
TEST(TeachLessonCheck, UnsupervisedTeacherFailsWhenInputsDoNotFitEither) {
  CRecordingTeacher teacher;
  teacher.m_supervised = false;
  STeachSetup setup(teacher, 3);
  std::unique_ptr<CLesson> lesson = MakeLesson(3, "Nowhere", "NoSuchOutput");
  teacher.m_lesson = lesson.get();
  teacher.m_netErrLesson = lesson.get();
  EXPECT_EQ(teacher.TeachLesson(), TR_LESSON_FORMAT);
}

//===----------------------------------------------------------------------===//
// Net error evaluation
//===----------------------------------------------------------------------===//

/// A scripted-elements port that records its calls.
class CFakeScriptPort : public IScriptedElementsPort {
public:
  bool IsEnabled() const override { return m_enabled; }
  bool HasSummandFunction() const override { return true; }
  bool HasNetErrorFunction() const override { return true; }
  bool CallSummand(double, double, uint32_t outNeuronNum, double &result) override {
    // Runs in the middle of the summand call, so a test can look at the state of the locks at that
    // moment.
    if (m_inCall)
      m_inCall();
    m_outputNumbers.push_back(outNeuronNum);
    // A fixed summand makes the sum a count of calls: two patterns with one output each give 4.0.
    result = 2.0;
    return true;
  }
  bool CallNetError(double errorSum, uint32_t summandCount, double &result) override {
    // Mixes both arguments so that each can be recognised in the result: a sum of 8.0 with 2
    // summands gives 82.
    result = errorSum * 10.0 + summandCount;
    return true;
  }
  // Tests clear this to have a port that is present but switched off.
  bool m_enabled = true;
  std::vector<uint32_t> m_outputNumbers;
  /// Called in every summand call (null: nothing).
  std::function<void()> m_inCall;
};

/// Restores the process-wide net error function after a test.
class NetErrorEvaluation : public testing::Test {
protected:
  // Function kinds and port are process-wide. The port is a local object of a test, so its pointer
  // must not stay registered for the next one.
  void TearDown() override {
    GetNetErrorFunction().ResetToDefaults();
    SetScriptedElementsPort(nullptr);
  }
};

TEST_F(NetErrorEvaluation, SumsSquaredDeviationsIntoTheNet) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 3);
  // The range holds just pattern 2, so the sum is a single squared deviation and the count is 1.
  teacher.m_netErrFirst = 2;
  teacher.m_netErrLast = 2;
  ASSERT_EQ(teacher.EvaluateNetErrLesson(), TR_OK);
  // The output neuron still has its activation from the last think step, which was for pattern 2.
  const double deviation = setup.out->m_act - 0.5; // pattern 2's target
  EXPECT_DOUBLE_EQ(setup.net.m_netErrorSum, deviation * deviation);
  EXPECT_EQ(setup.net.m_netErrorCount, 1);
  EXPECT_TRUE(setup.lesson->AreCurrentOutputsValid());
  // The evaluation also keeps the computed output in the lesson, under the index of its pattern.
  EXPECT_DOUBLE_EQ(setup.lesson->GetCurrentOutputSet(2)->GetOutput(0), setup.out->m_act);
}

TEST_F(NetErrorEvaluation, IgnoredTargetsAddNoSummand) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 3);
  setup.out->m_useActIgnoreVal = true;
  // One of the three targets equals the ignore value, so it is left out of the count as well as
  // the sum: 3 - 1 = 2.
  setup.out->m_actIgnoreVal = 0.25; // pattern 1's target
  ASSERT_EQ(teacher.EvaluateTrainingLesson(), TR_OK);
  EXPECT_EQ(setup.net.m_trainErrorCount, 2);
}

TEST_F(NetErrorEvaluation, AnEmptyRangeGivesNoSummandsAndNoNetError) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 3);
  // A last index one below the first means an empty range. It succeeds, while an index past the
  // lesson is an error.
  teacher.m_netErrFirst = 1;
  teacher.m_netErrLast = 0;
  // Values left from an earlier evaluation, to show that the accumulators are zeroed even when no
  // pattern follows.
  setup.net.m_netErrorSum = 7.0;
  setup.net.m_netErrorCount = 3;
  ASSERT_EQ(teacher.EvaluateNetErrLesson(), TR_OK);
  EXPECT_EQ(setup.net.m_netErrorCount, 0);
  EXPECT_EQ(setup.net.m_netErrorSum, 0.0);
  // Without summands each function reports success with the marker value, so nothing is divided by
  // a count of 0. This holds for NET_ERR_USR too, although no port is set.
  for (int32_t function : {NET_ERR_MEAN, NET_ERR_ROOT_MEAN, NET_ERR_IDENTITY, NET_ERR_USR}) {
    GetNetErrorFunction().m_netErrorFunc.store(function);
    double error = 0.0;
    EXPECT_TRUE(GetNetErrorFunction().CalculateNetError(0.0, 0, error));
    EXPECT_EQ(error, kNetErrorNotComputed) << "function " << function;
  }
}

TEST_F(NetErrorEvaluation, EvaluationErrorsByCode) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 3);
  // The lesson ends at index 2, so the range runs past it.
  teacher.m_netErrLast = 5;
  EXPECT_EQ(teacher.EvaluateNetErrLesson(), TR_PATTERN_MISSING);

  std::unique_ptr<CLesson> misfit = MakeLesson(2, "Nope", "Out");
  teacher.m_netErrLesson = misfit.get();
  // Brings the range inside the two-pattern lesson, so that the format is the only thing wrong.
  teacher.m_netErrLast = 1;
  EXPECT_EQ(teacher.EvaluateNetErrLesson(), TR_NET_ERR_LESSON_FORMAT);
  // The same lesson now gives the training code: the code tells which role the lesson had, not
  // only what is wrong with it.
  teacher.m_lesson = misfit.get();
  teacher.m_trainLast = 1;
  EXPECT_EQ(teacher.EvaluateTrainingLesson(), TR_LESSON_FORMAT);

  std::unique_ptr<CLesson> empty = MakeLesson(0);
  teacher.m_netErrLesson = empty.get();
  EXPECT_EQ(teacher.EvaluateNetErrLesson(), TR_NET_ERR_LESSON_EMPTY);
}

// Goes through three states: no port, a port that is switched off, and a working port. The first
// two must fail, not count as a summand of zero.
TEST_F(NetErrorEvaluation, ScriptedSummandWithoutScriptFailsWithCode11) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 2);
  GetNetErrorFunction().m_summandKind.store(PATT_SUM_USR);
  EXPECT_EQ(teacher.EvaluateNetErrLesson(), TR_SUMMAND_SCRIPT_FAILED);

  CFakeScriptPort port;
  port.m_enabled = false;
  SetScriptedElementsPort(&port);
  EXPECT_EQ(teacher.EvaluateNetErrLesson(), TR_SUMMAND_SCRIPT_FAILED) << "switched off";

  port.m_enabled = true;
  ASSERT_EQ(teacher.EvaluateNetErrLesson(), TR_OK);
  EXPECT_DOUBLE_EQ(setup.net.m_netErrorSum, 4.0);
  // The net has one output neuron, so both patterns report number 1.
  EXPECT_EQ(port.m_outputNumbers, (std::vector<uint32_t>{1, 1})) << "numbers count from 1";
}

TEST_F(NetErrorEvaluation, AScriptedSummandRunsWithoutTheLessonsLocks) {
  // A function that never returns must hold nothing that the window's
  // thread takes (it paints the current pattern of the lesson).
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 2);
  GetNetErrorFunction().m_summandKind.store(PATT_SUM_USR);
  CFakeScriptPort port;
  std::vector<bool> free;
  port.m_inCall = [&] {
    // The locks are tried from another thread, as the window's thread would do; a try on the
    // calling thread would not show what others meet.
    std::thread other([&] {
      const bool lesson = setup.lesson->GetLock().TryLock();
      const bool pattern = setup.lesson->GetPattern(0)->GetLock().TryLock();
      // Both locks are tried before either is released, and each is released only if it was
      // obtained.
      free.push_back(lesson && pattern);
      if (pattern)
        setup.lesson->GetPattern(0)->GetLock().Unlock();
      if (lesson)
        setup.lesson->GetLock().Unlock();
    });
    // Joining inside the call means that free is written by one thread at a time and is complete
    // when the call returns.
    other.join();
  };
  SetScriptedElementsPort(&port);
  ASSERT_EQ(teacher.EvaluateNetErrLesson(), TR_OK);
  EXPECT_EQ(free, (std::vector<bool>{true, true}));
  EXPECT_DOUBLE_EQ(setup.net.m_netErrorSum, 4.0);
}

TEST_F(NetErrorEvaluation, ScriptedNetErrorFailureIsNotAZeroError) {
  CNetErrorFunction &function = GetNetErrorFunction();
  function.m_netErrorFunc.store(NET_ERR_USR);
  // A start value other than the marker, to show that a failed call overwrites the result.
  double error = 5.0;
  // A missing script gives both a false return and the marker value, so a caller who ignores the
  // return still does not get an error of 0, which would look like a perfect net.
  EXPECT_FALSE(function.CalculateNetError(8.0, 2, error));
  EXPECT_EQ(error, kNetErrorNotComputed);

  CFakeScriptPort port;
  SetScriptedElementsPort(&port);
  EXPECT_TRUE(function.CalculateNetError(8.0, 2, error));
  EXPECT_DOUBLE_EQ(error, 82.0);
}

// The sums of both the training and the net-error lesson start from zero with each pass. Different
// start values tell the four members apart if one is missed.
TEST(TeachLessonAccumulators, APassZeroesTheNetsErrorSums) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 2);
  setup.net.m_netErrorSum = 3.0;
  setup.net.m_trainErrorSum = 4.0;
  setup.net.m_netErrorCount = 5;
  setup.net.m_trainErrorCount = 6;
  ASSERT_EQ(teacher.TeachLesson(), TR_OK);
  EXPECT_EQ(setup.net.m_netErrorSum, 0.0);
  EXPECT_EQ(setup.net.m_trainErrorSum, 0.0);
  EXPECT_EQ(setup.net.m_netErrorCount, 0);
  EXPECT_EQ(setup.net.m_trainErrorCount, 0);
  EXPECT_TRUE(setup.net.m_teachPrepared);
}

TEST(TeacherTemporaries, ResetClearsBatchSumsAndBlockedInputs) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 1);
  setup.out->m_thresDeltaSum = 1.0;
  CLink *link = setup.net.GetLinks().front();
  link->SetWeightDeltaSum(2.0);
  link->m_inputBlocked = true;
  // Clears the state kept between steps at both places, the neuron's threshold sum and the link's
  // weight sum, and unblocks the link's input.
  teacher.ResetNeuronTemporaries();
  EXPECT_EQ(setup.out->m_thresDeltaSum, 0.0);
  EXPECT_EQ(link->GetWeightDeltaSum(), 0.0);
  EXPECT_FALSE(link->m_inputBlocked);
}

/// Records the neurons it processes and fails at one of them.
class CNeuronListTeacher : public CTeacher {
public:
  int ProcessNeuron(CNeuron *neuron, bool flag) override {
    // Recorded before the failure is decided, so the failing neuron is the last entry of the list.
    m_seen.push_back(neuron);
    m_flags.push_back(flag);
    return neuron == m_failAt ? TR_ACT_FUNC_NOT_SUPPORTED : TR_OK;
  }
  std::vector<CNeuron *> m_seen;
  std::vector<bool> m_flags;
  CNeuron *m_failAt = nullptr;
};

TEST(TeacherNeuronList, InOrderWithoutPoolStoppingAtTheFirstFailure) {
  CNeuronListTeacher teacher;
  CNeuronNet net;
  CNetBuilder builder(net);
  CNeuronLayer layer;
  std::vector<CNeuron *> neurons;
  for (int i = 0; i < 4; ++i) {
    neurons.push_back(builder.Neuron(NT_HIDDEN, "h" + std::to_string(i)));
    layer.AddTail(neurons.back());
  }
  CNeuronLayer empty;
  // An empty list is a success. It must not reach ProcessNeuron, or the comparison of m_seen below
  // would find an extra entry.
  EXPECT_EQ(teacher.ProcessNeuronList(empty, true), TR_OK);
  EXPECT_EQ(teacher.ProcessNeuronList(layer, true), TR_OK);
  EXPECT_EQ(teacher.m_seen, neurons);
  // The flag is handed on unchanged to each of the four neurons.
  EXPECT_EQ(teacher.m_flags, std::vector<bool>(4, true));

  teacher.m_seen.clear();
  teacher.m_failAt = neurons[1];
  EXPECT_EQ(teacher.ProcessNeuronList(layer, false), TR_ACT_FUNC_NOT_SUPPORTED);
  // The neurons after the failure are not processed: with a failure at index 1 only 0 and 1 are
  // seen.
  EXPECT_EQ(teacher.m_seen, (std::vector<CNeuron *>{neurons[0], neurons[1]}));
  EXPECT_EQ(teacher.ProcessObject(neurons[2], nullptr, 0), TR_OK);
}

// While the pool is running, ProcessNeuronList works through it, yet the caller gets the same
// results: list order and the code of the failing neuron.
TEST(TeacherNeuronList, ThroughTheTeachNeuronPoolWhileItRuns) {
  CNeuronListTeacher teacher;
  CNeuronNet net;
  CNetBuilder builder(net);
  CNeuronLayer layer;
  std::vector<CNeuron *> neurons;
  for (int i = 0; i < 6; ++i) {
    neurons.push_back(builder.Neuron(NT_HIDDEN, "h" + std::to_string(i)));
    layer.AddTail(neurons.back());
  }
  // Brings the layer's snapshot up to date before the list goes to the pool; the test without the
  // pool does without this call.
  layer.UpdateSnapshot();
  CMultiThreadedObListProcessor &pool = GetTeachNeuronPool();
  pool.SetThreadCount(2);
  pool.StartWorkers(0);
  ASSERT_TRUE(pool.IsRunning());
  EXPECT_EQ(teacher.ProcessNeuronList(layer, true), TR_OK);
  // Shows that the list really went through the pool: the teacher has registered itself as its
  // processor.
  EXPECT_EQ(pool.GetProcessor(), &teacher);
  EXPECT_EQ(teacher.m_seen, neurons);
  teacher.m_failAt = neurons[3];
  EXPECT_EQ(teacher.ProcessNeuronList(layer, false), TR_ACT_FUNC_NOT_SUPPORTED);
  // The pool is shared by the process and refers to this local teacher. The workers are stopped
  // first, then the processor is cleared and the thread count set back to 1.
  pool.StopWorkers();
  pool.SetProcessor(nullptr);
  pool.SetThreadCount(1);
}

TEST(TeacherWinner, RenameNamesTheWinnerAfterThePattern) {
  CRecordingTeacher teacher;
  STeachSetup setup(teacher, 3);
  teacher.RenameWinnerNeuron(1); // no think step yet: no winner, nothing named
  EXPECT_EQ(setup.out->m_name, "Out");
  // The evaluation runs think steps, which give the net its winner.
  ASSERT_EQ(teacher.EvaluateNetErrLesson(), TR_OK);
  ASSERT_NE(setup.net.GetWinner(), nullptr);
  teacher.RenameWinnerNeuron(1);
  // The name comes from the index passed in, pattern 1, although the evaluation ended with pattern
  // 2.
  EXPECT_EQ(setup.out->m_name, "p1");
}


/// A WebLink server that records what the teacher asks of it.
class CFakeServer : public IWeblinkServerPort {
public:
  // Stays false until a test sets m_complete, so a wait for the peers has to end for another
  // reason.
  bool IsTeachSyncComplete() override { return m_complete; }
  bool IsThinkSyncComplete() override { return true; }
  void ResetTeachSyncAcks() override { ++m_resets; }
  void SetAllTeachSyncAcks() override {}
  void ResetThinkSyncAcks() override {}
  void SetTeachSyncEvent(CEvent *) override {}
  void SetThinkSyncEvent(CEvent *) override {}
  void ForgetSyncEvent(CEvent *) override {}
  void SendNotice(uint8_t notice) override { m_notices.push_back(notice); }
  void OnWaitRanOut(EWeblinkWait) override {}
  bool m_complete = false;
  int m_resets = 0;
  std::vector<uint8_t> m_notices;
};

// With WebLink off the helpers do nothing even though a server is set, and the wait returns
// although the server reports no completion.
TEST(TeacherWeblink, HelpersReachTheServerOnlyWhileWeblinkIsOn) {
  CFakeServer server;
  SetWeblinkServerPort(&server);
  CTeacher teacher;
  teacher.ResetTeachSyncAcks();
  teacher.SendTeachSync();
  teacher.WaitForWeblinkSync(); // WebLink off: returns at once
  EXPECT_EQ(server.m_resets, 0);
  EXPECT_TRUE(server.m_notices.empty());

  // The flag is inverted: false switches WebLink on.
  g_weblinkInactive.store(false);
  teacher.ResetTeachSyncAcks();
  teacher.SendTeachSync();
  EXPECT_EQ(server.m_resets, 1);
  EXPECT_EQ(server.m_notices, (std::vector<uint8_t>{WRN_TEACH_SYNC}));
  // A stop request ends the wait at once; so do acknowledged peers.
  teacher.m_stopRequest.store(true);
  // The peers have not acknowledged yet, so only the stop request can end this wait.
  teacher.WaitForWeblinkSync();
  teacher.m_stopRequest.store(false);
  server.m_complete = true;
  // With the stop request cleared, the completed acknowledgement is what ends the wait.
  teacher.WaitForWeblinkSync();
  // Switch and port are process-wide, and the server is local to this test, so both are put back
  // before it ends.
  g_weblinkInactive.store(true);
  SetWeblinkServerPort(nullptr);
}

} // namespace
