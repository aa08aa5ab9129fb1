//===- KelvanorDocWeblinkTest.cpp - The document's WebLink commands -------===//

#include "document/DocEditSupport.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdManager.h"
#include "training/TeachRunState.h"
#include "training/Teacher.h"

#include <string>
#include <vector>

using namespace doctest;

namespace {

// The defaults form a record that is accepted as it stands, so a test can spoil a single field and
// know the cause of a refusal. The values checked after an invocation, such as the threshold 0.25,
// come from here.
CPubNeuronInfo Info(int32_t id, const std::string &name, uint8_t type = NT_HIDDEN, int32_t x = 1000,
                    int32_t y = 2000) {
  CPubNeuronInfo info;
  info.m_id = id;
  info.m_name = name;
  info.m_neuronType = type;
  info.m_actFunc = AF_TAN_H;
  info.m_threshold = 0.25;
  info.m_actSustain = 0.5;
  info.m_outputFireLevel = 1;
  info.m_outputRecoveryTime = 2;
  info.m_fireThresLow = -1.0;
  info.m_fireThresHi = 1.0;
  info.m_x = x;
  info.m_y = y;
  return info;
}

/// Sets a run flag for one test.
class CRunFlagGuard {
public:
  // Both old values are saved in the initialiser list, before the body clears the flags. With both
  // false the document takes a teach run to be in progress, although no thread was started.
  CRunFlagGuard(std::atomic<bool> &idle, std::atomic<bool> &disabled)
      : m_idle(idle), m_disabled(disabled), m_savedIdle(idle), m_savedDisabled(disabled) {
    m_idle = false;
    m_disabled = false;
  }
  // Runs on every way out of the scope, including a fatal assertion, so later tests do not find a
  // run that never ends.
  ~CRunFlagGuard() {
    m_idle = m_savedIdle;
    m_disabled = m_savedDisabled;
  }

private:
  std::atomic<bool> &m_idle;
  std::atomic<bool> &m_disabled;
  bool m_savedIdle;
  bool m_savedDisabled;
};

class DocWeblinkTest : public DocEditTest {
protected:
  const CHostAddress m_host{"127.0.0.1", 2048, "LOCALHOST"};
};

// A remote neuron is recognised by its host, port and ID. The steps vary one part at a time: the
// same ID on the same host adds nothing, the same ID on another port adds a neuron.
TEST_F(DocWeblinkTest, InvokingOneRemoteNeuronTwiceAddsItOnce) {
  AddNeuron("local", CPoint(100, 100));
  const std::vector<uint8_t> before = Bytes();
  EXPECT_EQ(Doc().InvokeExternNeurons(m_host, {Info(17, "remote", NT_OUTPUT)}, 0), 1);
  ASSERT_EQ(Net().GetNeurons().size(), 2u);
  CNeuron *invoked = Net().GetNeurons().back();
  EXPECT_EQ(invoked->m_weblinkMode, 2);
  EXPECT_EQ(invoked->m_remoteNeuronID, 17);
  EXPECT_EQ(invoked->m_name, "remote");
  EXPECT_EQ(invoked->m_remoteNeuronName, "remote");
  EXPECT_EQ(invoked->m_neuronType, NT_OUTPUT);
  EXPECT_EQ(invoked->m_actFunc, AF_TAN_H);
  EXPECT_DOUBLE_EQ(invoked->m_actThres, 0.25);
  EXPECT_EQ(invoked->m_outputRecovTime, 2);
  EXPECT_TRUE(invoked->m_hostAddress.IsEqual(m_host));
  // Shifted by the neuron's width without a snapping grid.
  EXPECT_EQ(invoked->m_position, CPoint(1000 + invoked->m_width, 2000 + invoked->m_width));
  EXPECT_EQ(Doc().m_selectedNeurons, std::vector<CNeuron *>{invoked});
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Invoke External Neurons");

  // The type differs from the first record, hidden instead of output, and still the record counts
  // as the neuron that is already there.
  EXPECT_EQ(Doc().InvokeExternNeurons(m_host, {Info(17, "remote")}, 0), 0);
  EXPECT_EQ(Net().GetNeurons().size(), 2u);
  // Another port is another remote neuron.
  EXPECT_EQ(Doc().InvokeExternNeurons(CHostAddress("127.0.0.1", 2049, "other"), {Info(17, "remote")}, 0), 1);
  // Takes back the neuron from the other port, so that the first invocation is the last command
  // again and its undo can be compared with the bytes taken before it.
  Doc().OnUndo();
  ExpectUndoRedoRoundTrip(before);
}

TEST_F(DocWeblinkTest, InvokedNeuronsStayOnTheCanvas) {
  // The last argument is the shift, here 20 in place of the neuron's width. y becomes 10 + 20 =
  // 30; x would become 30010 and is held at 29970 instead.
  ASSERT_EQ(Doc().InvokeExternNeurons(m_host, {Info(1, "edge", NT_HIDDEN, 29990, 10)}, 20), 1);
  EXPECT_EQ(Net().GetNeurons().back()->m_position, CPoint(29970, 30));
}

TEST_F(DocWeblinkTest, RecordsWithValuesNoNeuronTakesAreNotInvoked) {
  std::vector<CPubNeuronInfo> infos(5, Info(1, "a"));
  // Distinct IDs are needed because equal ones on one host would count as a single remote neuron
  // and hide how many records were refused.
  for (int i = 0; i < 5; ++i)
    infos[size_t(i)].m_id = i + 1;
  // Each of the first four records gets one value out of range, the fifth stays intact. One neuron
  // is therefore added, and it carries ID 5.
  infos[0].m_neuronType = 3;
  infos[1].m_actFunc = 14;
  infos[2].m_outputFireLevel = 2;
  infos[3].m_outputRecoveryTime = 0;
  EXPECT_EQ(Doc().InvokeExternNeurons(m_host, infos, 0), 1);
  ASSERT_EQ(Net().GetNeurons().size(), 1u);
  EXPECT_EQ(Net().GetNeurons().front()->m_remoteNeuronID, 5);
}

TEST_F(DocWeblinkTest, ScopeChangesAreRecorded) {
  CNeuron *a = AddNeuron("a", CPoint(100, 100));
  CNeuron *b = AddNeuron("b", CPoint(300, 100));
  Select({a});
  ASSERT_TRUE(Doc().OnUpdateMakeNeuronsPublic());
  const std::vector<uint8_t> before = Bytes();
  Doc().OnMakeNeuronsPublic();
  // The mode is 0 for private, 1 for public and 2 for extern.
  EXPECT_EQ(a->m_weblinkMode, 1);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Make Neurons Public");
  EXPECT_TRUE(Doc().OnUpdateMakeNeuronsPrivate());
  ExpectUndoRedoRoundTrip(before);

  // Extern by hand: only the private neuron changes, after the question.
  Select({a, b});
  m_ui.QueueAnswer(IDYES);
  Doc().OnMakeNeuronsExtern();
  EXPECT_EQ(a->m_weblinkMode, 1);
  EXPECT_EQ(b->m_weblinkMode, 2);
  // No remote partner is known when a neuron is made extern by hand, so its own name and ID are
  // filled in and the host address stays empty until a reassignment.
  EXPECT_EQ(b->m_remoteNeuronName, "b");
  EXPECT_EQ(b->m_remoteNeuronID, b->m_id);
  EXPECT_TRUE(b->m_hostAddress.m_ipAddress.empty());
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Make Neurons Extern");
  EXPECT_TRUE(Doc().HasExternNeurons());

  // Both neurons are still selected, one public and one extern, and the command returns both to 0.
  Doc().OnMakeNeuronsPrivate();
  EXPECT_EQ(a->m_weblinkMode, 0);
  EXPECT_EQ(b->m_weblinkMode, 0);
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Make Neurons Private");
}

TEST_F(DocWeblinkTest, NoMeansNoExternNeurons) {
  CNeuron *a = AddNeuron("a", CPoint(100, 100));
  Select({a});
  // Declining the question must leave the neuron private.
  m_ui.QueueAnswer(IDNO);
  Doc().OnMakeNeuronsExtern();
  EXPECT_EQ(a->m_weblinkMode, 0);
}

TEST_F(DocWeblinkTest, ReassignBindsByNameAndKeepsTheType) {
  CNeuron *out = AddNeuron("out", CPoint(100, 100), NT_OUTPUT);
  CNeuron *other = AddNeuron("other", CPoint(300, 100));
  Select({out, other});
  m_ui.QueueAnswer(IDYES);
  // Gives both neurons their own names as remote names, and those are what the reassignment below
  // looks for.
  Doc().OnMakeNeuronsExtern();
  const CHostAddress host("127.0.0.1", 3000, "Lab");
  CPubNeuronInfo first = Info(40, "out", NT_INPUT);
  CPubNeuronInfo second = Info(41, "out", NT_INPUT);
  second.m_threshold = 0.75;
  // Both records named "out" bind to the same neuron, so the result is 2 although one neuron
  // changes, and the later record wins with ID 41 and threshold 0.75. "nobody" matches nothing.
  EXPECT_EQ(Doc().ReassignExternNeurons(host, {first, second, Info(50, "nobody")}), 2);
  EXPECT_EQ(out->m_remoteNeuronID, 41);
  EXPECT_DOUBLE_EQ(out->m_actThres, 0.75);
  EXPECT_EQ(out->m_neuronType, NT_OUTPUT);
  EXPECT_TRUE(out->m_hostAddress.IsEqual(host));
  // No record bears this name, so the neuron keeps the ID it got when it was made extern by hand.
  EXPECT_EQ(other->m_remoteNeuronID, other->m_id);
  EXPECT_EQ(Doc().m_selectedNeurons, std::vector<CNeuron *>{out});
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Reassign External Neurons");
}

// A stop needs two things, a teach run in progress and the teacher's remote control. The test
// withholds the first, then the second, and grants both only for the last notice.
TEST_F(DocWeblinkTest, TeacherStopsRemotelyOnlyWithRemoteControl) {
  CTeacher *teacher = Doc().GetSelectedTeacher();
  ASSERT_NE(teacher, nullptr);
  teacher->m_stopRequest = false;
  teacher->m_weblinkRemoteControl = true;
  Doc().RequestTeacherStop(); // no run
  EXPECT_FALSE(teacher->m_stopRequest.load());
  {
    // Simulates the run for this block only.
    CRunFlagGuard teaching(g_teachThreadIdle, g_teachDisabled);
    teacher->m_weblinkRemoteControl = false;
    Doc().RequestTeacherStop();
    EXPECT_FALSE(teacher->m_stopRequest.load());
    Doc().OnPeerRunNotice(8); // a peer's teach stop goes the same way
    EXPECT_FALSE(teacher->m_stopRequest.load());
    teacher->m_weblinkRemoteControl = true;
    Doc().OnPeerRunNotice(8);
    EXPECT_TRUE(teacher->m_stopRequest.load());
    EXPECT_TRUE(teacher->m_stoppedRemotely.load());
  }
  // The guard restores just the two run flags, so the teacher's own fields are put back by hand.
  teacher->m_stopRequest = false;
  teacher->m_stoppedRemotely = false;
  teacher->m_weblinkRemoteControl = false;
}

TEST_F(DocWeblinkTest, PeersStartNothingWithoutPermission) {
  CTeacher *teacher = Doc().GetSelectedTeacher();
  ASSERT_NE(teacher, nullptr);
  teacher->m_weblinkRemoteControl = false;
  Doc().OnPeerRunNotice(7);
  EXPECT_FALSE(IsTeachRunning());
  CSettingGuard<bool> remoteThink(g_remoteThinkEnabled);
  // Thinking has a permission of its own, a global setting, while teaching asks the teacher's
  // remote control flag; each notice is tried with its own permission off.
  g_remoteThinkEnabled = false;
  Doc().OnPeerRunNotice(9);
  EXPECT_FALSE(IsThinkRunning());
}

} // namespace
