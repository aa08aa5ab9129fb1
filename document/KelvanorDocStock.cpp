//===- KelvanorDocStock.cpp - Stock exchange, close questions, shotgun ----===//

#include "document/KelvanorDoc.h"
#include "document/display/CommandNotice.h"

#include "core/Link.h"
#include "core/NetStock.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/Relation.h"
#include "core/SubNet.h"
#include "core/Utilities.h"
#include "document/commands/CmdChangeValues.h"
#include "document/commands/CmdExchangeNet.h"
#include "document/display/StatusTexts.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <mutex>

namespace {

// Exchanges nets between the document and the net stock, settles unsaved changes before the frame
// closes, and shifts thresholds and weights with the shotgun. Loading runs an undoable exchange
// command while the stock is locked. Capturing first copies the net between two run steps and then
// hands that copy to the stock. The shotgun works on the sub-net of the current relation, or on
// the full net when there is none. Both loading and the shotgun invalidate the recorded outputs,
// which no longer match the net.
constexpr char kStockExtension[] = "kvs";
constexpr char kUndoLoadFromStock[] = "Load net from stock: ";
constexpr char kUndoLoadFromStockByName[] = "Load net from stock by name: ";
constexpr char kDefaultCaptureName[] = "User capture ";
// The trailing space separates the mark from the file name that the default capture may append.
constexpr char kEmptyNetDocumentation[] = "-Empty net- ";

} // namespace

//===----------------------------------------------------------------------===//
// Net stock
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::ExchangeNet(CNeuronNet &source, const std::string &name) {
  auto command = std::make_unique<CCmdExchangeNet>(m_cmdContext);
  // With an empty name the command keeps the name it was built with.
  if (!name.empty())
    command->SetName(name);
  command->SetSourceNet(&source);
  command->SetFilled();
  if (!RunOneStepCommand(std::move(command)))
    return false;
  InvalidateRecordedOutputs();
  return true;
}

bool CKelvanorDoc::IsRunActive() { return IsThinkRunning() || IsTeachRunning(); }

// Refused while a think or teach run is active, since the exchange would replace the net under it.
// A null entry also gives false and leaves the net alone.
bool CKelvanorDoc::LoadNetFromStock(int index) {
  CNetStock *stock = GetNetStock();
  if (IsRunActive() || !stock)
    return false;
  // Held while the entry is copied: a script may capture meanwhile.
  std::lock_guard<CCriticalSection> guard(stock->GetLock());
  CNeuronNet *entry = stock->GetNet(index);
  return entry && ExchangeNet(*entry, kUndoLoadFromStock + entry->m_name);
}

bool CKelvanorDoc::LoadNetFromStockByName(const std::string &name) {
  CNetStock *stock = GetNetStock();
  if (IsRunActive() || !stock)
    return false;
  // Held over both the search and the exchange, so that the entry found cannot be replaced or
  // removed before it is copied.
  std::lock_guard<CCriticalSection> guard(stock->GetLock());
  for (int index = 0; index < stock->GetCount(); ++index) {
    CNeuronNet *entry = stock->GetNet(index);
    // The first entry with exactly this name wins; later ones with the same name can be loaded by
    // index only.
    if (entry && entry->m_name == name)
      return ExchangeNet(*entry, kUndoLoadFromStockByName + name);
  }
  return false;
}

// Returns a copy that the caller owns, or null when the wait does not get hold of the step. The
// step is taken first, then the element lock, then the net's lock, and all three are held until
// the copy is complete.
std::unique_ptr<CNeuronNet> CKelvanorDoc::CopyNetBetweenSteps() {
  const CRunStepWait step;
  if (!step.IsHeld())
    return nullptr;
  auto copy = std::make_unique<CNeuronNet>();
  std::lock_guard<CCriticalSection> elements(m_elementLock);
  std::lock_guard<CCriticalSection> net(Net().GetLock());
  copy->CopyFrom(Net(), false);
  return copy;
}

// Returns the index that the stock reports, or -1 when there is no stock or no copy could be made.
int CKelvanorDoc::CaptureNetOnStock(const std::string &name, const std::string &documentation) {
  CNetStock *stock = GetNetStock();
  if (!stock)
    return -1;
  // The stock copies the copy under its own lock only: no lock of the net is
  // held then, so a teach run that captures (stock lock, then the net's)
  // never meets this capture the other way round.
  const std::unique_ptr<CNeuronNet> copy = CopyNetBetweenSteps();
  if (!copy)
    return -1;
  return stock->AddNet(copy.get(), name, documentation);
}

bool CKelvanorDoc::ReplaceNetOnStock(int index, const std::string &name,
                                     const std::string &documentation) {
  CNetStock *stock = GetNetStock();
  if (!stock)
    return false;
  // Copied before the stock is called, in the same lock order as a capture.
  const std::unique_ptr<CNeuronNet> copy = CopyNetBetweenSteps();
  return copy && stock->ReplaceNet(index, copy.get(), name, documentation);
}

int CKelvanorDoc::CaptureNetOnStockDefault(const std::string &prefix) {
  CNetStock *stock = GetNetStock();
  if (!stock)
    return -1;
  const std::unique_ptr<CNeuronNet> copy = CopyNetBetweenSteps();
  // The number is the old counter value plus one: a counter at 4 gives "User capture 5", or "Run
  // 5" with the prefix "Run".
  const int count = m_captureCounter.fetch_add(1) + 1;
  std::string documentation = copy->GetNeurons().empty() ? kEmptyNetDocumentation : "";
  if (!m_pathName.empty())
    documentation += GetPathFileName(m_pathName, false);
  const std::string name = (prefix.empty() ? std::string(kDefaultCaptureName) : prefix + " ") +
                           std::to_string(count);
  const int index = stock->AddNet(copy.get(), name, documentation);
  if (index < 0)
    m_captureCounter.fetch_sub(1);
  return index;
}

// Unlike the default capture, this takes no number from the counter and stores the whole path as
// documentation.
bool CKelvanorDoc::ReplaceNetOnStockDefault(int index, const std::string &name) {
  return ReplaceNetOnStock(index, name.empty() ? "User capture" : name, m_pathName);
}

// Tells whether closing may go on. Yes counts only when the file was really written, so cancelling
// the file dialog also keeps the frame open.
bool CKelvanorDoc::AskSaveStock(CNetStock &stock) {
  const std::string name = m_stockFilePath.empty()
                               ? std::string("Untitled.") + kStockExtension
                               : GetPathFileName(m_stockFilePath, false);
  switch (GetUiService().MessageBox("Save changes to " + name + " (Net Stock)?", std::string(),
                                    MB_YESNOCANCEL | MB_ICONQUESTION)) {
  case IDYES:
    return SaveStockAs(stock);
  case IDNO:
    return true;
  default:
    return false;
  }
}

SFileDialogOptions CKelvanorDoc::StockFileOptions(const std::string &title,
                                                  const std::string &folder) const {
  SFileDialogOptions options;
  options.title = title;
  options.filters = {{"Kelvanor Stock File (*.kvs)", "*.kvs"}};
  options.defaultExtension = kStockExtension;
  // Once the stock has a file, its folder takes precedence over the folder passed in.
  if (m_stockFilePath.empty()) {
    options.initialFolder = folder;
  } else {
    options.initialFolder = GetPathFolder(m_stockFilePath);
    options.initialName = m_stockFilePath;
  }
  return options;
}

// Asks for a path even when the stock already has one. Cancelling returns false silently; a failed
// write returns false after a message.
bool CKelvanorDoc::SaveStockAs(CNetStock &stock) {
  SFileDialogOptions options = StockFileOptions("Save Stock to File As...", m_netFolder);
  options.mustExist = false;
  if (m_stockFilePath.empty())
    options.initialName = "Untitled." + std::string(kStockExtension);
  std::optional<std::string> path = ChooseNetFile(options, false);
  if (!path)
    return false;
  if (stock.SaveToFile(*path))
    return true;
  ShowMessage("Unable to save stock to file!", "Error", MB_OK | MB_ICONERROR);
  return false;
}

void CKelvanorDoc::EndWithoutQuestions(int exitCode) {
  m_endingWithoutQuestions = true;
  // The first nonzero code wins: 3 followed by 5 stays 3, while 0 followed by 5 becomes 5.
  if (m_exitCode == 0)
    m_exitCode = exitCode;
}

// The runs are stopped only after every question is settled, so a cancelled close leaves them
// running.
bool CKelvanorDoc::CanCloseFrame() {
  if (m_endingWithoutQuestions) {
    StopAllRuns();
    return true;
  }
  if (!SaveModified() || !SaveModifiedLessons())
    return false;
  if (CNetStock *stock = GetNetStock()) {
    bool ask;
    {
      // Only the two reads need the lock. It is released before the question appears, so that the
      // stock is not blocked while the user decides. A modified but empty stock is not worth a
      // question.
      std::lock_guard<CCriticalSection> guard(stock->GetLock());
      ask = stock->IsModified() && stock->GetCount() > 0;
    }
    if (ask && !AskSaveStock(*stock))
      return false;
  }
  StopAllRuns();
  return true;
}

//===----------------------------------------------------------------------===//
// Shotgun and counters
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::OnUpdateShotgun() const { return IsIdle() && !Net().GetNeurons().empty(); }

void CKelvanorDoc::OnShotgun() {
  CRelation *relation = GetCurrentRelation();
  if (relation && relation->GetSubNet().IsSubNet()) {
    // The hint box answers IDOK for its "Yes" button.
    const int answer = ShowHint(DH_SUBNET_SHOTGUN);
    // A suppressed hint counts as consent; any answer other than yes leaves the values as they
    // are.
    if (answer != kHintSuppressed && answer != IDOK && answer != IDYES)
      return;
  }
  Shotgun();
}

void CKelvanorDoc::Shotgun() {
  CRelation *relation = GetCurrentRelation();
  CNeuronNet &target = relation ? relation->GetSubNet() : Net();

  auto command = std::make_unique<CCmdChangeCoreProperties>(m_cmdContext);
  command->SetName(kUndoShotgun);
  command->AddNeurons(target.GetNeurons());
  command->AddLinks(target.GetLinks());
  // Must come before the loops below, because undo needs the values from before the move.
  command->CaptureBefore();
  // Another command in progress: nothing is recorded, the values change.
  const bool recorded = BeginRecording(ERecording::coreProperties, std::move(command));

  CNeuronLayer &inputs = target.GetInputLayer();
  size_t thresholds = 0;
  size_t weights = 0;
  for (CNeuron *neuron : target.GetNeurons()) {
    // In a sub-net the input layer may hold neurons whose own type is not input. They are skipped
    // as well, so their thresholds and deltas stay untouched.
    if (neuron->m_neuronType == NT_INPUT || inputs.Find(neuron) >= 0)
      continue;
    const double value = neuron->GetThreshold();
    const double delta = target.CalcShotgunDelta(value);
    // A lock protects the value only: with 0.4 and a delta of -0.1 a free neuron moves to 0.3 and
    // a locked one stays at 0.4. The stored deltas of earlier steps are cleared for both.
    if (!neuron->m_locked) {
      neuron->SetValue(value + delta);
      ++thresholds;
    }
    neuron->m_lastThresDelta = 0.0;
    neuron->m_prevThresDelta = 0.0;
  }
  for (CLink *link : target.GetLinks()) {
    const double value = link->GetValue();
    const double delta = target.CalcShotgunDelta(value);
    if (!link->m_locked) {
      link->SetValue(value + delta);
      ++weights;
    }
    link->SetLastWeightDelta(0.0);
    link->SetPrevWeightDelta(0.0);
  }
  target.SetRandomizeRequest(false);
  target.m_teacherStateValid = false;
  if (recorded)
    EndRecording(ERecording::coreProperties);

  // The errors were measured with the old values. A changed sub-net also changes the full net, so
  // both are reset; without a relation the two pointers are the same net.
  for (CNeuronNet *net : {&Net(), &target}) {
    net->SetTrainError(-1.0);
    net->SetNetError(-1.0);
  }
  InvalidateRecordedOutputs();
  UpdatePatternErrorViewer();
  // The counts leave out locked elements, as these were not moved.
  NoteCommandResult("Shotgun: " +
                    CountNotice(thresholds, "threshold", "thresholds", "no thresholds") + " and " +
                    CountNotice(weights, "weight", "weights", "no weights") + " moved.");
}

void CKelvanorDoc::OnResetLessonRepCounter() {
  g_lessonRepCounter.store(0);
  m_stepPaneMode = 1;
}

// Offered only while the script state is idle and the counter is not already zero.
bool CKelvanorDoc::OnUpdateResetLessonRepCounter() {
  return g_scriptIdle.load() && g_lessonRepCounter.load() != 0;
}
