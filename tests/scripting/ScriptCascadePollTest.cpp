// A script that polls the net while a cascade-correlation run grows and
// prunes it: every lookup goes through the script's neuron snapshots, which
// the teacher's structural changes keep away from the neurons it frees and
// bring up to date afterwards. Run under AddressSanitizer and
// ThreadSanitizer, this is the check that no query touches a freed neuron
// and that no read races a teach step.

#include "ScriptCommandSupport.h"

#include "core/MultiThreadingConfig.h"
#include "core/NeuronNet.h"
#include "core/UniformRandom.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "training/CascadeCorrelationTeacher.h"
#include "training/GradientNets.h"
#include "training/TeacherManager.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using scriptcmd::AppendSelectedTeacher;
using scriptcmd::LoadXorProblem;
using scriptcmd::ScriptCommandTest;

class CascadePollTest : public ScriptCommandTest {
protected:
  CascadePollTest() : m_threading(GetMultiThreadingConfig()) {
    CMultiThreadingConfig serial;
    serial.m_enabled = false;
    serial.m_lessonBasedEnabled = false;
    SetMultiThreadingConfig(serial);
  }
  ~CascadePollTest() override { SetMultiThreadingConfig(m_threading); }

  /// XOR on a net of two inputs and one output, and a cascade-correlation
  /// teacher that adds a hidden neuron every few lesson runs (rejecting the
  /// other candidates) and never reaches its target.
  void PrepareGrowingRun() {
    SetUniformRandomSeeds(1, 2);
    LoadXorProblem(*m_doc, {2, 1}, 3, 0.5);
    auto teacher = std::make_unique<CCascadeCorrelationRPropTeacher>();
    teacher->m_candidateCount = 4;
    teacher->m_errorStableTime = 2;
    teacher->m_errorStableTolerance = 50.0;
    teacher->m_corrStableTime = 2;
    teacher->m_corrStableTolerance = 50.0;
    teacher->m_maxCandidates = 1000;
    teacher->m_targetNetError = -1.0;
    AppendSelectedTeacher(*m_doc, std::move(teacher));
  }

  CMultiThreadingConfig m_threading;
};

TEST_F(CascadePollTest, AScriptPollsTheNetWhileACascadeRunGrowsIt) {
  PrepareGrowingRun();
  // The script polls from before the run starts until it has seen ten
  // hidden neurons at once (installed ones and candidates), or gives up.
  ASSERT_TRUE(Start(R"(
void main()
{
  uint most = 0;
  uint polls = 0;
  bool found = true;
  while (most < 10 && polls < 5000000) {
    uint hidden = GetHiddenCount();
    uint layers = GetHiddenLayerCount();
    for (uint l = 1; l <= layers + 1; ++l)
      GetHiddenCount(l);
    double act;
    if (!GetOutputAct(1, act) || act < 0 || act > 1)
      found = false;
    string name;
    if (!GetOutputName(1, name) || name != "out0")
      found = false;
    if (hidden > most)
      most = hidden;
    ++polls;
  }
  Trace("[" + found + " " + most + " after " + polls + " polls]");
}
)"));
  ASSERT_TRUE(m_doc->StartTeacher(false, true, 0));
  // (A sanitizer's build may take longer than the usual five seconds.)
  ASSERT_TRUE(m_channel.PumpUntil(
      [this] { return g_scriptIdle.load() && m_runs->GetHandledRun() == m_engine->GetRunNumber(); },
      60000));
  m_channel.Pump();
  ASSERT_FALSE(m_results.empty());
  ASSERT_EQ(m_results.back(), SR_OK) << m_windows.m_trace;
  EXPECT_TRUE(CKelvanorDoc::IsTeaching());
  m_ui.QueueAnswer(IDOK); // "The teaching process has been aborted!"
  m_doc->StopAllRuns();
  m_doc->CompleteFinishedRuns();
  // The run's end took its last candidates out and freed them: the
  // snapshots name none of them.
  const std::vector<CNeuron *> &inNet = m_doc->Net().GetNeurons();
  size_t named = 0;
  for (const std::vector<CNeuron *> &layer : m_engine->GetHiddenNeurons())
    for (CNeuron *neuron : layer) {
      EXPECT_NE(std::find(inNet.begin(), inNet.end(), neuron), inNet.end());
      ++named;
    }
  EXPECT_GT(named, 0u);
  const size_t at = m_windows.m_trace.find("[true ");
  ASSERT_NE(at, std::string::npos) << m_windows.m_trace;
  EXPECT_GE(std::stoi(m_windows.m_trace.substr(at + 6)), 10) << m_windows.m_trace;
  std::printf("[ polled ] %s\n", m_windows.m_trace.substr(at, m_windows.m_trace.find(']', at) - at + 1).c_str());
}

} // namespace
