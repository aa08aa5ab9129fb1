//===- RunRefusalsTest.cpp - Every refusal of the run control as a table --===//
//
// Each refused run operation shows its box when no script runs and ends the
// running script with its script text (and no box) while one runs; either
// way it changes nothing: no command stays open and the undo stack stays
// empty.
//
//===----------------------------------------------------------------------===//

#include "document/RunControlSupport.h"

#include <any>

using namespace doctest;

namespace {

// Runs a table of refused operations against one small net, each row once without and once with a
// script running, and compares the message box or the script's abort text with the row. A row's
// arrange step brings about the refusing state and returns what holds it up; its act step then
// starts the operation, and the test body checks boxes, aborts, selection and net values. The
// passes share one fixture, so each begins by building the net again and resetting the hooks and
// count fields that an earlier row may have altered.
class RunRefusalsTest : public RunControlTest {
public:
  // Public, because the table's functions and lambdas are not members and reach the document only
  // through the fixture passed to them.
  CKelvanorDoc &D() { return Doc(); }
  CLesson &L() { return Lesson(); }
  // The first match in net order wins, which matters once a row has given two neurons the same
  // name. Callers use the result unchecked, so they may only ask for names that the net really
  // has.
  CNeuron *Named(const std::string &name) {
    for (CNeuron *neuron : Net().GetNeurons())
      if (neuron->m_name == name)
        return neuron;
    return nullptr;
  }
  /// Lesson input 0 lies outside the normalisation range of "in0".
  void PutInputOutOfRange() {
    CNeuron *in0 = Named("in0");
    in0->m_useNormalization = true;
    // The range 0.0 to 0.5 leaves out, for example, a lesson value of 1.0.
    in0->m_normRangeLow = 0.0;
    in0->m_normRangeHigh = 0.5;
  }
  // Hands ownership on and returns a reference, so that a row can still alter the teacher after it
  // has been selected.
  template <class T> T &SelectTeacher(std::unique_ptr<T> teacher) {
    return Select(std::move(teacher));
  }
};

/// One refusal (see the file comment). \p arrange returns what keeps the
/// situation up while the operation runs.
struct SRefusal {
  const char *name;
  // A row whose state lives in the document or net returns an empty any; one that needs a living
  // object returns that object. Either way the result must be kept until act has returned.
  std::function<std::any(RunRefusalsTest &)> arrange;
  std::function<void(RunRefusalsTest &)> act;
  // Expected as the last box when no script runs; a range question before it is not compared with
  // this text.
  const char *box;
  const char *caption;
  // Expected in the abort log while a script runs. It is kept apart from the box text because the
  // two differ in many rows.
  const char *script;
  /// The range question comes first (without a script), answered "No".
  bool rangeQuestion = false;
};

// std::any takes only copyable types, hence the shared pointer. The pretended run ends when the
// any holding the last pointer is destroyed.
std::any Teaching(RunRefusalsTest &) { return std::make_shared<CPretendedRun>(true); }
std::any Thinking(RunRefusalsTest &) { return std::make_shared<CPretendedRun>(false); }

const char kTeachingBox[] = "Teaching is currently in progress!";
const char kTeachingScript[] = "Think process error: Teaching is currently in progress!";
const char kThinkCaption[] = "Think process error";
const char kLessonCaption[] = "Error in 'think on lesson' process";
const char kEvalCaption[] = "Unable to evaluate net error";

// Used by all the teach rows, which therefore differ only in the state they arrange beforehand.
void StartAuto(RunRefusalsTest &t) { t.D().StartTeacher(true, true, 0); }
void OnLesson(RunRefusalsTest &t) { t.D().ThinkOnLesson(&t.L(), true, false); }

// The fields are name, arrange, act, box, caption and script. A row that leaves out the seventh
// gets no range question.
const SRefusal kRefusals[] = {
    {"teach while thinking", Thinking, StartAuto,
     "You must stop the current Think process before to start the teacher!", "Error",
     "Unable to start teacher because Think process already in progress!"},
    {"teach while teaching", Teaching, StartAuto, "Teach process is already in progress!",
     "Teach process error",
     "Teach process error: 'Teach Lesson' can not be performed because teach process is already "
     "in progress!"},
    {"teach out of range",
     [](RunRefusalsTest &t) -> std::any {
       t.PutInputOutOfRange();
       return {};
     },
     StartAuto, "Data in Lesson Editor out of range with respect to Normalization Settings!",
     "Teach process error",
     "Teach process error: Data in Lesson Editor out of range with respect to Normalization "
     "Settings!",
     true},
    {"scripted elements",
     [](RunRefusalsTest &t) -> std::any {
       // A preparer that returns false plays the failed compilation. It stays installed in the
       // document until the next pass replaces it with an empty one.
       t.D().SetScriptedElementsPreparer([] { return false; });
       return {};
     },
     StartAuto, "Unable to compile scripted elements file.\r\nSee Script Trace window for details!",
     "Teach process error", "Teach process error: Unable to compile scripted elements file!"},
    {"not continuous",
     [](RunRefusalsTest &t) -> std::any {
       // The flag is cleared through the returned reference, after the teacher has already been
       // handed over.
       t.SelectTeacher(std::make_unique<CFailingTeacher>(TR_OK, 1)).m_continuous = false;
       return {};
     },
     StartAuto, "The active teacher does not support continuous mode!",
     "Error in starting teacher",
     "Unable to start teacher because the active teacher does notsupport continuous mode!"},
    {"think steps while teaching", Teaching,
     [](RunRefusalsTest &t) { t.D().ThinkSteps(1, true); }, kTeachingBox, kThinkCaption,
     kTeachingScript},
    {"start thinking while teaching", Teaching, [](RunRefusalsTest &t) { t.D().StartThink(); },
     kTeachingBox, kThinkCaption, kTeachingScript},
    {"think on lesson while teaching", Teaching, OnLesson, kTeachingBox, kThinkCaption,
     kTeachingScript},
    {"think on lesson while thinking", Thinking, OnLesson, "Think process is already in progress!",
     kThinkCaption,
     "Think process error: 'Think on Lesson' can not be performed because think process is "
     "already in progress!"},
    {"think on an empty lesson",
     [](RunRefusalsTest &t) -> std::any {
       t.L().SetSize(0);
       return {};
     },
     OnLesson, "The current lesson is empty!", kLessonCaption,
     "'Think on lesson' process error: The current lesson is empty!"},
    {"think on an unmapped lesson",
     [](RunRefusalsTest &t) -> std::any {
       // Input 0 now bears a name that no neuron is meant to have, so the lesson cannot be mapped
       // onto the net.
       t.L().GetNames().SetInputName(0, "nowhere");
       return {};
     },
     OnLesson, "The data in the lesson editor is not synchronized with the net!", kLessonCaption,
     "'Think on lesson' process error: The data in the editor is not synchronized with the net!"},
    {"think on a lesson out of range",
     [](RunRefusalsTest &t) -> std::any {
       t.PutInputOutOfRange();
       return {};
     },
     OnLesson, "Data in Lesson Editor out of range with respect to Normalization Settings!",
     kLessonCaption,
     "'Think on lesson' process error: Data in Lesson Editor out of range with respect to "
     "Normalization Settings!",
     true},
    {"think thread does not start",
     [](RunRefusalsTest &t) -> std::any {
       // The starter reports failure, so the operation is refused at the thread start and not by
       // an earlier check.
       t.D().SetThinkThreadStarter([](CLesson *, bool) { return false; });
       return {};
     },
     [](RunRefusalsTest &t) { t.D().ThinkSteps(1, true); },
     "Think process cannot be enabled! Reason: Unknown", "Fatal Error!",
     "Fatal Error: Unknown error in enabling think process!"},
    {"lesson thread does not start",
     [](RunRefusalsTest &t) -> std::any {
       t.D().SetThinkThreadStarter([](CLesson *, bool) { return false; });
       return {};
     },
     [](RunRefusalsTest &t) { t.D().ThinkOnLesson(&t.L(), false, false); },
     "Think process cannot be enabled! Reason: Unknown", "Fatal Error!",
     "Fatal Error: Unknown error in enabling think process!"},
    {"names from a net with duplicate names",
     [](RunRefusalsTest &t) -> std::any {
       t.Named("in1")->m_name = "in0";
       // Repeated after the renaming so that the analysed structure takes in the two neurons now
       // both called "in0".
       t.D().Net().AnalyseStructure(nullptr, false);
       return {};
     },
     [](RunRefusalsTest &t) { t.D().NamesFromNet(); }, "Unable to take I//O neuron names from Net!",
     "Error", "Unable to take I//O neuron names from Net!"},
    {"names to a net of other counts",
     [](RunRefusalsTest &t) -> std::any {
       // Every pass starts with 2 in this field, so 3 is what makes the counts disagree.
       t.D().LessonEditor().SetInputCountField(3);
       return {};
     },
     [](RunRefusalsTest &t) { t.D().NamesToNet(); },
     "Unable to transfer I//O neuron names from Lesson to Net!", "Error",
     "Unable to transfer I//O neuron names from Lesson to Net!"},
    {"evaluate without lesson",
     [](RunRefusalsTest &t) -> std::any {
       t.D().GetSelectedTeacher()->m_useLesson = false;
       return {};
     },
     [](RunRefusalsTest &t) { t.D().EvaluateNetError(); },
     "The currently active teacher does not use a lesson!", kEvalCaption,
     "Unable to evaluate net error: The currently active teacher does not use a lesson!"},
    {"evaluate while thinking", Thinking, [](RunRefusalsTest &t) { t.D().EvaluateNetError(); },
     "Another operation is currently active!", kEvalCaption,
     "Unable to evaluate net error: Another operation is currently active!"},
    {"evaluate without scripted elements",
     [](RunRefusalsTest &t) -> std::any {
       t.D().SetScriptedElementsPreparer([] { return false; });
       return {};
     },
     [](RunRefusalsTest &t) { t.D().EvaluateNetError(); },
     "Unable to compile scripted elements file.\r\nSee Script Trace window for details!",
     "Teach process error", "Teach process error: Unable to compile scripted elements file!"},
};

TEST_F(RunRefusalsTest, EveryRefusalShowsItsBoxOrEndsTheScript) {
  CTestView view;
  CAbortLog aborts;
  for (const SRefusal &refusal : kRefusals) {
    for (const bool script : {false, true}) {
      SCOPED_TRACE(std::string(refusal.name) + (script ? " (script)" : ""));
      SetUpXor(0.0);
      // An empty function removes the hook left by an earlier row. Without this, the "scripted
      // elements" row would make later teach rows fail for its own reason.
      D().SetScriptedElementsPreparer({});
      D().SetThinkThreadStarter({});
      D().LessonEditor().SetInputCountField(2);
      D().LessonEditor().SetOutputCountField(1);
      // Taken before arrange and compared at the end, so an arrange step must not change any value
      // that TakeValues collects.
      const SNetValues before = TakeValues(Net());
      // The box log grows over the passes, so the checks below compare its size with this count.
      const size_t boxes = m_ui.GetBoxes().size();
      aborts.m_aborts.clear();
      {
        // Declared in an inner block so that a pretended run is over before the check at the end
        // that the document is not busy.
        std::any situation = refusal.arrange(*this);
        if (script) {
          CScriptRunning running;
          refusal.act(*this);
        } else {
          // Answers are queued in the order of the boxes: "No" for the question, then OK for the
          // refusal.
          if (refusal.rangeQuestion)
            m_ui.QueueAnswer(IDNO);
          m_ui.QueueAnswer(IDOK);
          refusal.act(*this);
        }
      }
      const auto shown = m_ui.GetBoxes();
      if (script) {
        EXPECT_EQ(shown.size(), boxes) << "no box, and no question, while a script runs";
        // Stops the test here if the log is empty, since the lines below index its first entry.
        ASSERT_EQ(aborts.m_aborts.size(), 1u);
        EXPECT_EQ(aborts.m_aborts[0].first, 1);
        EXPECT_EQ(aborts.m_aborts[0].second, refusal.script);
      } else {
        // Without a script the refusal adds one box, or two when the range question comes before
        // it.
        ASSERT_EQ(shown.size(), boxes + (refusal.rangeQuestion ? 2 : 1));
        EXPECT_EQ(shown.back().text, refusal.box);
        EXPECT_EQ(shown.back().caption, refusal.caption);
        // Tests only the bits of the error icon; other flags in the type, such as the buttons, may
        // be set as well.
        EXPECT_EQ(shown.back().type & MB_ICONERROR, MB_ICONERROR);
        EXPECT_TRUE(aborts.m_aborts.empty());
      }
      // Checked in both passes: the neurons out of range are selected even when a script
      // suppressed the question.
      if (refusal.rangeQuestion) {
        ASSERT_EQ(D().m_selectedNeurons.size(), 1u) << "the neurons out of range are selected";
        EXPECT_EQ(D().m_selectedNeurons[0]->m_name, "in0");
      }
      EXPECT_EQ(D().GetCmdInProgress(), nullptr);
      EXPECT_EQ(GetCmdManager().GetCount(), 0);
      EXPECT_EQ(TakeValues(Net()), before);
      EXPECT_FALSE(CKelvanorDoc::IsBusy());
    }
  }
}

} // namespace
