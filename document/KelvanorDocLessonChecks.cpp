//===- KelvanorDocLessonChecks.cpp - Lessons against the net's neurons ----===//
//
// The check of lesson data against the value ranges of the input and output
// neurons that teach and think runs ask before they start, the normalisation
// wizard's setup and its recorded "Apply", and the transfer of a lesson's
// column names to the net's input and output neurons.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/commands/CmdChangeProperties.h"
#include "document/display/StatusTexts.h"
#include "lessons/Lesson.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <cfloat>
#include <mutex>

namespace {

// CheckLessonNormRange keeps the promise made here for "No": it selects the neurons whose columns
// are out of range.
constexpr const char kOutOfRangeQuestion[] =
    "The data in the Lesson Editor is out of range with respect\r\nto the Normalization Settings "
    "of the input or output neurons.\r\n\r\nContinue the requested operation anyway?\r\n\r\nIf "
    "you select 'No' then the operation will be aborted and the corresponding\r\nneurons will "
    "get automatically selected.\r\n\r\nYou also can start Kelvanor's Normalization Wizard from "
    "the\r\n<Extras> Menu to resolve this problem. Keep the corresponding neurons\r\nselected "
    "when doing so.";

/// The range a value of \p neuron's column must lie in: its normalisation
/// range while it normalises, else the range of its activation function.
void ValueRange(const CNeuron &neuron, double &low, double &high) {
  // The stored bounds count only while normalisation is on; otherwise they are ignored, whatever
  // they hold.
  if (neuron.m_useNormalization) {
    low = neuron.m_normRangeLow;
    high = neuron.m_normRangeHigh;
    return;
  }
  neuron.GetActivationRange(low, high);
}

/// Whether the columns of one side of \p lesson fit their neurons; appends
/// the neurons of the columns that do not to \p outOfRange. \p value reads
/// column i of a pattern; \p skip says whether a value is left out.
template <class Value, class Skip>
bool CheckColumns(const CLesson &lesson, const std::vector<CNeuron *> &neurons, size_t columns,
                  std::vector<CNeuron *> &outOfRange, Value value, Skip skip) {
  // Column i belongs to neurons[i]. The shorter of the two limits ends the loop, so surplus
  // columns or neurons stay unchecked.
  bool fits = true;
  const int64_t size = lesson.GetSize();
  for (size_t i = 0; i < columns && i < neurons.size(); ++i) {
    // A column without a neuron has no range to compare with and does not affect the result.
    CNeuron *neuron = neurons[i];
    if (!neuron)
      continue;
    double low = 0.0;
    double high = 0.0;
    ValueRange(*neuron, low, high);
    // The extremes start reversed so that the first value taken replaces both.
    double least = FLT_MAX;
    double most = -FLT_MAX;
    // Tells whether a value was read at all. A column whose patterns are missing or whose values
    // are all skipped counts as fitting, and the start values are not compared.
    bool taken = false;
    for (int64_t p = 0; p < size; ++p) {
      const CInOutSet *pattern = lesson.GetPattern(p);
      if (!pattern)
        continue;
      const double v = value(*pattern, i);
      if (skip(*neuron, v))
        continue;
      least = std::min(least, v);
      most = std::max(most, v);
      taken = true;
    }
    // The bounds themselves are allowed. In a range of 0 to 1, the values 0.2 and 1.5 give most =
    // 1.5 > 1, so the neuron is listed, once however many of its values are outside.
    if (taken && (least < low || most > high)) {
      fits = false;
      outOfRange.push_back(neuron);
    }
  }
  return fits;
}

} // namespace

//===----------------------------------------------------------------------===//
// Range checks
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::CheckLessonAgainstNormRange(CLesson *lesson,
                                               std::vector<CNeuron *> &outOfRange) {
  // Returns true when the data fits or there is nothing to compare, and appends to outOfRange
  // without clearing it. The lesson's lock is held from the synchronisation to the last column, so
  // patterns and neuron lists are read in one state.
  if (!lesson)
    return true;
  std::lock_guard<CCriticalSection> guard(lesson->GetLock());
  uint32_t flags = 0;
  if (!lesson->SyncWithNet(&Net(), flags, nullptr, LSM_KEEP, LSS_ALL))
    return true; // nothing to check
  // Only columns that have both data and a name are checked, hence the smaller of the two counts.
  const size_t inputs =
      std::min(lesson->GetInputCount(), lesson->GetNames().GetInputNameCount());
  bool fits = CheckColumns(
      *lesson, lesson->GetInputNeurons(), inputs, outOfRange,
      [](const CInOutSet &pattern, size_t i) { return pattern.GetInput(int64_t(i)); },
      [](const CNeuron &, double) { return false; });
  // A lesson with its output data disabled is judged by its inputs alone.
  if (!lesson->IsOutDataDisabled()) {
    const size_t outputs =
        std::min(lesson->GetOutputCount(), lesson->GetNames().GetOutputNameCount());
    // The right side of &= is evaluated even when fits is already false, so output neurons are
    // collected in addition to input neurons and the user sees both sides selected.
    fits &= CheckColumns(
        *lesson, lesson->GetOutputNeurons(), outputs, outOfRange,
        [](const CInOutSet &pattern, size_t i) { return pattern.GetOutput(int64_t(i)); },
        [](const CNeuron &neuron, double v) {
          // A value equal to the neuron's ignore value is left out of the range, provided the
          // neuron uses that option. The comparison is exact.
          return neuron.m_useActIgnoreVal && v == neuron.m_actIgnoreVal;
        });
  }
  return fits;
}

// The result is the reverse of the check above: true means that the caller must stop, false that
// it may go on, either because the data fits or because the user chose to continue.
bool CKelvanorDoc::CheckLessonNormRange(bool alsoNetErrLesson) {
  std::vector<CNeuron *> outOfRange;
  CLesson *current = m_lessonEditor.GetCurrentLesson();
  bool fits = CheckLessonAgainstNormRange(current, outOfRange);
  CLesson *netErr = NetErrLesson();
  // The second lesson is checked only if the first one fits, and not twice when both are the same
  // lesson.
  if (fits && alsoNetErrLesson && netErr && netErr != current)
    fits = CheckLessonAgainstNormRange(netErr, outOfRange);
  if (fits)
    return false;
  // While a script runs no question is asked: the operation stops and the
  // script gets its refusal text.
  const int answer = g_scriptIdle.load()
                         ? ShowMessage(kOutOfRangeQuestion, "Warning", MB_YESNO | MB_ICONWARNING)
                         : IDNO;
  if (answer == IDYES)
    return false;
  // Reached on "No" and during a script alike, so in both cases the selection changes to the
  // neurons found.
  SetSelection(CGraphObjList(outOfRange.begin(), outOfRange.end()));
  return true;
}

//===----------------------------------------------------------------------===//
// Normalisation wizard
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::PrepareNormalizationWizard(SNormalizationWizardSetup &setup) {
  // Checks in order that there are two patterns, that the lesson matches the net and that a
  // suitable neuron is selected. The first failure shows its own message and returns false.
  CLesson *lesson = m_lessonEditor.GetCurrentLesson();
  if (!m_lessonEditorCreated || lesson->GetSize() < 2) {
    ShowMessage("You need at least two Patterns in the active Lesson to start\r\nthe "
                "Normalization Wizard!\r\n\r\nUse Lesson Editor first!",
                "Error - Not enough data", MB_OK | MB_ICONERROR);
    return false;
  }
  // The synchronisation must succeed before the counts below are taken, and
  // ApplyNormalizationWizard later relies on the lesson's neuron lists matching its columns.
  uint32_t flags = 0;
  if (!lesson->SyncWithNet(&Net(), flags, nullptr, LSM_KEEP, LSS_ALL)) {
    ShowMessage("The data in the Lesson Editor is not synchronized with the net\r\n",
                "Error - Data mismatch", MB_OK | MB_ICONERROR);
    return false;
  }
  // The caller's setup is replaced from here on; the two failures above leave it as it was.
  setup = SNormalizationWizardSetup();
  // Selected neurons of other types are passed over without a message as long as one input or
  // output neuron remains.
  for (CNeuron *neuron : m_selectedNeurons)
    if (neuron->m_neuronType == NT_INPUT || neuron->m_neuronType == NT_OUTPUT)
      setup.neurons.push_back(neuron);
  if (setup.neurons.empty()) {
    ShowMessage("No input or output neurons are selected!", "Error", MB_OK | MB_ICONERROR);
    return false;
  }
  setup.lesson = lesson;
  setup.column = -1;
  setup.inputCount = lesson->GetInputCount();
  setup.outputCount = lesson->GetOutputCount();
  // One flat list serves both sides, inputs first. With 3 inputs and 2 outputs it has 5 settings,
  // and output column 1 is at index 3 + 1 = 4.
  setup.settings.assign(setup.inputCount + setup.outputCount, SNormalizationSetting());
  return true;
}

void CKelvanorDoc::ApplyNormalizationWizard(const SNormalizationWizardSetup &setup) {
  if (!setup.lesson)
    return;
  // The old values have to be captured before the first assignment below, since undo restores them
  // from the command.
  auto command = std::make_unique<CCmdChangeProperties>(m_cmdContext);
  command->SetName(kUndoNormalizationWizard);
  command->AddNeurons(setup.neurons);
  command->CaptureBefore();
  // The result is kept so that EndRecording is called only for a recording that was really begun
  // here.
  const bool recorded = BeginRecording(ERecording::properties, std::move(command));
  // The settings cover all columns of the lesson, but only the neurons gathered in the setup are
  // in the command, so others must not be changed.
  auto selected = [&setup](const CNeuron *neuron) {
    return std::find(setup.neurons.begin(), setup.neurons.end(), neuron) != setup.neurons.end();
  };
  // Column \p column of \p neurons takes setting \p offset + column.
  auto apply = [&](const std::vector<CNeuron *> &neurons, size_t offset) {
    // The second condition guards the flat list: columns beyond its end keep their present
    // settings.
    for (size_t i = 0; i < neurons.size() && offset + i < setup.settings.size(); ++i) {
      CNeuron *neuron = neurons[i];
      if (!neuron || !selected(neuron))
        continue;
      const SNormalizationSetting &setting = setup.settings[offset + i];
      neuron->m_useNormalization = setting.use;
      neuron->m_normRangeLow = setting.lower;
      neuron->m_normRangeHigh = setting.upper;
    }
  };
  // The offsets repeat the layout made in PrepareNormalizationWizard: inputs from 0, outputs
  // directly after them.
  apply(setup.lesson->GetInputNeurons(), 0);
  apply(setup.lesson->GetOutputNeurons(), setup.inputCount);
  if (recorded)
    EndRecording(ERecording::properties);
}

void CKelvanorDoc::OnNormalizationWizard(
    const std::function<bool(SNormalizationWizardSetup &)> &runWizard) {
  // The wizard works on a local setup, and the net is changed only after it returns true. A
  // cancelled dialog therefore leaves no recorded step.
  SNormalizationWizardSetup setup;
  if (!PrepareNormalizationWizard(setup) || !runWizard || !runWizard(setup))
    return;
  ApplyNormalizationWizard(setup);
}

bool CKelvanorDoc::OnUpdateNormalizationWizard() const {
  if (!m_selNeurons || !IsIdle())
    return false;
  // Uses the same test of neuron types as PrepareNormalizationWizard. The state of the lesson is
  // not part of it and is checked when the wizard starts.
  return std::any_of(m_selectedNeurons.begin(), m_selectedNeurons.end(), [](const CNeuron *n) {
    return n->m_neuronType == NT_INPUT || n->m_neuronType == NT_OUTPUT;
  });
}

//===----------------------------------------------------------------------===//
// Names to the net
//===----------------------------------------------------------------------===//

void CKelvanorDoc::SetNetNamesFromLesson(CLesson &lesson) {
  CNeuronNet &net = Net();
  // The input and output layers are read next, so a stale structure has to be analysed first.
  if (!net.IsStructureValid()) {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    net.AnalyseStructure(nullptr, false);
  }
  std::vector<CNeuron *> inputs;
  std::vector<CNeuron *> outputs;
  // The grid order decides which name goes where: name i of the lesson belongs to neuron i of this
  // sorted list.
  net.GetInputLayer().SortIntoGrid(inputs);
  // With output data disabled the output list stays empty, so the names of the output neurons are
  // neither changed nor recorded.
  const bool withOutputs = !lesson.IsOutDataDisabled();
  if (withOutputs)
    net.GetOutputLayer().SortIntoGrid(outputs);

  // The joined list serves twice, for the neurons the command captures and for those redrawn at
  // the end.
  std::vector<CNeuron *> named = inputs;
  named.insert(named.end(), outputs.begin(), outputs.end());
  auto command = std::make_unique<CCmdChangeProperties>(m_cmdContext);
  command->SetName(kUndoNamesToNet);
  command->AddNeurons(named);
  // Must come before the renaming below, or undo would bring back the new names.
  command->CaptureBefore();
  const bool recorded = BeginRecording(ERecording::properties, std::move(command));

  const CInOutNameSet &names = lesson.GetNames();
  // Neurons beyond the last lesson name lose their old one: with 4 input neurons and 3 names, the
  // fourth ends up with an empty name. Surplus names are ignored.
  for (size_t i = 0; i < inputs.size(); ++i)
    inputs[i]->m_name =
        i < names.GetInputNameCount() ? names.GetInputName(int64_t(i)) : std::string();
  for (size_t i = 0; i < outputs.size(); ++i)
    outputs[i]->m_name =
        i < names.GetOutputNameCount() ? names.GetOutputName(int64_t(i)) : std::string();

  {
    // The structure is analysed again with the new names in place and before the recording is
    // closed; the block limits the lock to this step.
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    net.AnalyseStructure(nullptr, false);
  }
  if (recorded)
    EndRecording(ERecording::properties);
  m_modified = true;
  UpdateSelection();
  const CGraphObjList redraw(named.begin(), named.end());
  UpdateAllViews(kHintRedrawElements, &redraw);
}
