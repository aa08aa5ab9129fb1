// From the teacher manager to a teach run: the teacher chosen (and edited) in
// the manager window becomes the document's selected teacher, and the next
// XOR teach run through the document is that teacher's.

#include "tests/app/training/TrainingTestSupport.h"

#include "tests/app/AppTestSupport.h"
#include "app/training/TeacherManagerDlg.h"
#include "app/training/TrainingCommands.h"
#include "core/MultiThreadingConfig.h"
#include "core/NeuronLayer.h"
#include "document/RunControlSupport.h"
#include "training/BackPropTeacher.h"
#include "training/TeacherTypes.h"

#include <QComboBox>
#include <QListWidget>

using namespace doctest;
using namespace trainingtest;

namespace {

TEST_F(RunControlTest, TheTeacherChosenInTheManagerTeachesXor) {
  CSerialTeaching serial;
  SetUpXor(0.0);
  // The teacher file: an RPROP teacher (target 0: it would teach on and on)
  // selected, and a back-propagation teacher with momentum.
  CTeacherManager &manager = Doc().TeacherManager();
  manager.LoadTeacherFile();
  manager.AppendTeacher(CreateTeacherOfType(3));
  manager.SetSelectedIndex(0);
  ASSERT_TRUE(manager.SaveTeacherFile());

  // The user picks the second teacher, sets a target the first step reaches,
  // and confirms the manager.
  AnswerNextDialog([](QWidget *dialog) {
    auto *list = Child<QListWidget>(dialog, "teachers");
    ASSERT_EQ(list->count(), 2);
    list->setCurrentRow(1);
    AnswerNextDialog([](QWidget *editor) {
      EXPECT_EQ(Child<QComboBox>(editor, "type")->currentText(),
                "BP with Momentum (Full loopback support)");
      TypeInto(editor, "targetNetError", "10");
      ClickOn(editor, "ok");
    });
    ClickOn(dialog, "edit");
    ClickOn(dialog, "ok");
  });
  ASSERT_TRUE(RunTeacherManagerCommand(Doc(), nullptr));
  CTeacher *selected = Doc().GetSelectedTeacher();
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->GetTypeName(), "BP with Momentum (Full loopback support)");
  EXPECT_EQ(selected->m_targetNetError, 10.0);
  EXPECT_TRUE(Net().IsRandomizeRequested()) << "the manager's OK asks for a randomisation";

  const SNetValues before = TakeValues(Net());
  ASSERT_TRUE(Doc().StartTeacher(false, true, 0));
  ASSERT_TRUE(Doc().WaitForRuns(5000)) << "the RPROP teacher would not have stopped";
  EXPECT_EQ(Doc().m_lastTeachResult, TR_TARGET_NET_ERROR_REACHED);
  EXPECT_NE(TakeValues(Net()), before) << "the step taught the net";
  EXPECT_EQ(Doc().GetSelectedTeacher()->GetTypeName(), "BP with Momentum (Full loopback support)");

  // A cancelled manager leaves the selection for the next run.
  AnswerNextDialog([](QWidget *dialog) {
    Child<QListWidget>(dialog, "teachers")->setCurrentRow(0);
    ClickOn(dialog, "cancel");
  });
  EXPECT_FALSE(RunTeacherManagerCommand(Doc(), nullptr));
  EXPECT_EQ(Doc().GetSelectedTeacher()->GetTypeName(), "BP with Momentum (Full loopback support)");
}

TEST_F(RunControlTest, AppliedMultithreadingRulesReachTheLayersAtOnce) {
  const CMultiThreadingConfig saved = GetMultiThreadingConfig();
  const uint16_t processors = g_processorCount.load();
  g_processorCount.store(4);
  SetMultiThreadingConfig(CMultiThreadingConfig());
  SetUpXor(0.0);
  CNeuronLayer &hidden = Net().GetHiddenLayer(0); // two neurons, two inputs each
  Net().UpdateLayerThreadCounts();
  ASSERT_EQ(hidden.GetPass1ThreadCount(), 1) << "8 neurons per thread: one thread";
  uint16_t countAfterApply = 0;
  AnswerNextDialog([&](QWidget *dialog) {
    TypeInto(dialog, "neuronsPerThread", "1");
    TypeInto(dialog, "activationThreshold", "1");
    ClickOn(dialog, "apply");
    countAfterApply = hidden.GetPass1ThreadCount();
    ClickOn(dialog, "cancel");
  });
  EXPECT_FALSE(RunMultiThreadingCommand(&Doc(), nullptr));
  EXPECT_EQ(countAfterApply, 2) << "the layer took the applied rules while the dialog was open";
  EXPECT_EQ(GetMultiThreadingConfig().m_neuronsPerThread, 1);
  SetMultiThreadingConfig(saved);
  g_processorCount.store(processors);
}

} // namespace
