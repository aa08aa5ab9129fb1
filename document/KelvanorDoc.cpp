//===- KelvanorDoc.cpp - The one document: life cycle, ports and runs -----===//

#include "document/KelvanorDoc.h"

#include "core/FastLayerPlan.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "core/Relation.h"
#include "core/SubNet.h"
#include "core/Utilities.h"
#include "document/commands/CmdChangeValues.h"
#include "document/undo/Cmd.h"
#include "document/undo/CmdManager.h"
#include "platform/AppMessages.h"
#include "platform/FreeMemory.h"
#include "platform/UiService.h"
#include "training/TeachRunState.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// Guards the handler below. It is held only while the handler is copied or swapped, not while it
// runs.
std::mutex g_scriptAbortMutex;
ScriptAbortHandler g_scriptAbort;

/// Ends the running script with \p reason and \p text through the installed
/// handler (nothing without one).
void AbortScript(int reason, const std::string &text) {
  // The handler is copied under the lock and called after its release, so a handler that installs
  // another one does not deadlock.
  ScriptAbortHandler handler;
  {
    std::lock_guard<std::mutex> guard(g_scriptAbortMutex);
    handler = g_scriptAbort;
  }
  if (handler)
    handler(reason, text);
}

/// Replaces \p slot by null when it holds \p self.
template <class T, class U> void Unpublish(std::atomic<T *> &slot, U *self) {
  T *expected = self;
  // The exchange succeeds only while the slot still holds this object. If a later document has
  // stored itself there, its pointer stays.
  slot.compare_exchange_strong(expected, nullptr);
}

/// A neuron's WebLink modes.
constexpr uint8_t kWeblinkPublished = 1;
constexpr uint8_t kWeblinkExternal = 2;

/// The script abort reasons.
constexpr int kAbortUser = 0;
constexpr int kAbortCommandError = 1;

} // namespace

// After the swap the parameter holds the former handler, which is returned so that the caller can
// put it back later.
ScriptAbortHandler SetScriptAbortHandler(ScriptAbortHandler handler) {
  std::lock_guard<std::mutex> guard(g_scriptAbortMutex);
  std::swap(g_scriptAbort, handler);
  return handler;
}

//===----------------------------------------------------------------------===//
// The commands' view of the document
//===----------------------------------------------------------------------===//

CDocumentCmdContext::CDocumentCmdContext(CKelvanorDoc &doc) : m_doc(doc) {}

CNeuronNet &CDocumentCmdContext::GetNet() { return m_doc.Net(); }

void CDocumentCmdContext::UpdateSelection() { m_doc.UpdateSelection(); }

void CDocumentCmdContext::UpdateAllViews(int hint, const CGraphObjList *objects) {
  m_doc.UpdateAllViews(hint, objects);
}

bool CDocumentCmdContext::AreLinksDrawn() const {
  // A temporary net context is built for the question, so the rule for drawn links stays in one
  // place.
  return CNetCmdContext(m_doc.Net(), m_doc.GetChannel()).AreLinksDrawn();
}

void CDocumentCmdContext::SetSelection(const CGraphObjList &list) { m_doc.SetSelection(list); }

CNeuronNet *CDocumentCmdContext::ExchangeNet(CNeuronNet *net) { return ExchangeDocumentNet(net); }

void CDocumentCmdContext::PostViewCommand(unsigned commandId) {
  CNetCmdContext(m_doc.Net(), m_doc.GetChannel()).PostViewCommand(commandId);
}

void CDocumentCmdContext::RedrawValues() { m_doc.RedrawValues(); }

void CDocumentCmdContext::RunLongWork(const std::function<void()> &work) {
  m_doc.RunLongWork(m_doc.GetUndoStepName(), work);
}

//===----------------------------------------------------------------------===//
// Construction and destruction
//===----------------------------------------------------------------------===//

CKelvanorDoc::CKelvanorDoc(const SDocumentSetup &setup)
    : m_channel(setup.channel ? *setup.channel : CMessageChannel::Default()),
      m_net(new CNeuronNet), m_lessonEditor(this) {
  // When only one of the two paths is given, the other falls back to its default; with neither,
  // the manager's paths are left alone. This must happen before LoadTeacherFile below reads from
  // them.
  if (!setup.teacherUserFile.empty() || !setup.teacherFactoryFile.empty())
    m_teacherManager.SetTeacherFilePaths(
        setup.teacherUserFile.empty() ? CTeacherManager::GetDefaultUserFilePath()
                                      : setup.teacherUserFile,
        setup.teacherFactoryFile.empty() ? CTeacherManager::GetDefaultFactoryFilePath()
                                         : setup.teacherFactoryFile);
  UpdateSelection();
  // From here on the document can be reached through process-wide pointers, and a document
  // constructed later replaces it in them. The destructor takes back those that still point to
  // this object.
  g_currentDoc.store(this);
  g_document.store(this);
  SetTeachHost(this);
  SetTeachRecording(this);
  g_thinkDoc.store(this);
  m_teacherManager.LoadTeacherFile();
  m_stockLoader = [this](int slot) { return LoadNetFromStock(slot); };
}

CKelvanorDoc::~CKelvanorDoc() {
  // No run may touch the net once it is gone: the teach thread ends and the
  // think thread parks before anything is deleted.
  m_teacherManager.StopTeaching(true);
  // This waits until the think run has ended, however long that takes, so the steps below have the
  // net to themselves.
  StopThinking();
  Unpublish(g_currentDoc, this);
  Unpublish(g_document, static_cast<IDocumentServices *>(this));
  Unpublish(g_thinkDoc, static_cast<ITeachHost *>(this));
  // The host and the recording port are cleared only if they still belong to this document;
  // another one may have taken them over.
  if (GetTeachHost() == this)
    SetTeachHost(nullptr);
  if (GetTeachRecording() == this)
    SetTeachRecording(nullptr);

  // The floating neuron and the pending links are deleted by the document itself, while the net
  // still exists.
  delete m_floatingNeuron;
  m_floatingNeuron = nullptr;
  for (CLink *link : m_pendingLinks)
    DeletePendingLink(link);
  m_pendingLinks.clear();
  m_runRecord.store(nullptr);
  m_cmdInProgress.reset();
  // The commands on the stack may refer to the net's elements.
  GetCmdManager().Clear();
  // The net goes last, after the undo stack and everything else that may point into it. The
  // exchange leaves null in the slot, so a late reader finds no net instead of a freed one.
  delete m_net.exchange(nullptr);
}

//===----------------------------------------------------------------------===//
// Messages and errors
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::HasView() const { return m_channel.HasReceiver(); }

// Without a view nobody could answer a message box, so none is opened and the caller gets
// kNoViewAnswer at once. Callers must be ready for that value.
int CKelvanorDoc::ShowMessage(const std::string &text, const std::string &caption,
                              unsigned type) {
  if (!HasView())
    return kNoViewAnswer;
  return GetUiService().MessageBox(text, caption, type);
}

// An error reaches exactly one audience. While no script runs, the GUI text is shown in a message
// box; otherwise the running script is aborted with its own text and no box appears.
void CKelvanorDoc::ReportError(const std::string &scriptText, const std::string &guiText,
                               const std::string &caption) {
  if (g_scriptIdle.load()) {
    ShowMessage(guiText, caption, MB_OK | MB_ICONERROR);
    return;
  }
  AbortScript(kAbortCommandError, scriptText);
}

//===----------------------------------------------------------------------===//
// The active net
//===----------------------------------------------------------------------===//

CNeuronNet *CKelvanorDoc::GetActiveNet() {
  // Without a teach run the document's own net is the active one, and the instance lock is not
  // needed.
  if (!IsTeachRunning())
    return GetNet();

  // What the teach instances train, copied under the instance lock (taken
  // alone); the nets stay valid while the run goes on.
  struct SInstance {
    CNeuronNet *net;
    int64_t first;
    int64_t last;
  };
  std::vector<SInstance> instances;
  // The lesson on view is taken from the first instance that has one; its current pattern decides
  // below which instance's net is shown.
  CLesson *shown = nullptr;
  {
    std::lock_guard<CCriticalSection> guard(m_teacherManager.m_lock);
    for (CObject *object : m_teacherManager.m_teachInstances) {
      auto *teacher = static_cast<CTeacher *>(object);
      instances.push_back({teacher->m_net, teacher->m_trainFirst, teacher->m_trainLast});
      if (!shown)
        shown = teacher->m_viewLesson;
    }
  }
  if (instances.empty())
    return GetNet();
  // A first instance without a net of its own leads to the subnet of the current relation, or to
  // the document's net when no relation is set.
  if (!instances.front().net) {
    CRelation *relation = GetCurrentRelation();
    return relation ? &relation->GetSubNet() : GetNet();
  }
  const int64_t index = shown ? shown->GetCurrentPattern() : -1;
  // Both ends of the range belong to the instance. With instances training patterns 0 to 49 and 50
  // to 99 and pattern 60 on view, the first one fails the test and the second one's net is
  // returned, unless it shares its links.
  auto holds = [index](const SInstance &instance) {
    return index >= instance.first && index <= instance.last;
  };
  if (holds(instances.front()))
    return instances.front().net;
  // A copy that shares the net's links has none to show: the view keeps to
  // the net it shows.
  for (size_t i = 1; i < instances.size(); ++i)
    if (instances[i].net && !instances[i].net->SharesLinks() && holds(instances[i]))
      return instances[i].net;
  // No instance with links of its own holds the pattern, or no lesson is on view: the first
  // instance's net stands in.
  return instances.front().net;
}

// Installs the net in the current document and hands the former one back. The document owns the
// new net from then on and deletes it in its destructor, while the former one is left to the
// caller. With a null net or no document, nothing changes and null is returned.
CNeuronNet *ExchangeDocumentNet(CNeuronNet *net) {
  CKelvanorDoc *doc = g_currentDoc.load();
  if (!net || !doc)
    return nullptr;
  CNeuronNet *previous = doc->GetNet();
  {
    // The outgoing net's neurons are withdrawn from the web link under that net's lock: published
    // ones are unpublished, external ones drop their publisher.
    std::lock_guard<CCriticalSection> guard(previous->GetLock());
    for (CNeuron *neuron : previous->GetNeurons()) {
      if (neuron->m_weblinkMode == kWeblinkPublished)
        neuron->SetPublished(false);
      else if (neuron->m_weblinkMode == kWeblinkExternal)
        neuron->m_extNeuronPublisher.reset();
    }
    INetWeblinkService &weblink = GetNetWeblinkService();
    // Connected clients are flushed after the withdrawals, so that these go out before the net is
    // replaced.
    if (weblink.HasClientConnections())
      weblink.FlushAllClients();
  }
  // A pending insert is cancelled while the former net is still installed.
  doc->CancelInsert();
  {
    // The element lock covers only the change of the pointer. The teach callbacks that alter the
    // net hold the same lock, so the net cannot be replaced in the middle of such a change.
    std::lock_guard<CCriticalSection> guard(doc->GetElementLock());
    doc->m_net.store(net);
  }
  doc->ForgetStepOrder();
  // The installed net keeps the errors it had; the analysis resets them.
  const double netError = net->GetNetError();
  const double trainError = net->GetTrainError();
  net->AnalyseStructure(nullptr, false);
  net->SetNetError(netError);
  net->SetTrainError(trainError);
  // The lessons were matched to the former net, so their synchronisation no longer holds for the
  // new one.
  doc->LessonEditor().UnsyncAllLessons();
  doc->UpdateSelection();
  return previous;
}

//===----------------------------------------------------------------------===//
// Life cycle
//===----------------------------------------------------------------------===//

void CKelvanorDoc::DeleteContents() {
  // Both kinds of run must be over before the net's elements are deleted, since a run works on
  // them.
  StopRunsShort();
  // The runs are over; a done message still on its way finds nothing open.
  m_teachRunPending = false;
  m_thinkRunPending = false;
  // Recordings left open are closed here, because the done message that would otherwise end them
  // is now ignored. This comes before the undo stack is cleared.
  if (m_recTeach)
    EndRecording(ERecording::teach, false);
  if (m_cmdInProgress && m_recThink)
    EndRecording(ERecording::think, false);
  CancelInsert();
  // The commands go before the net is emptied, as they may refer to its elements.
  GetCmdManager().Clear();
  {
    std::lock_guard<CCriticalSection> guard(m_elementLock);
    // Only the contents are deleted; the net object itself stays installed and is used again.
    Net().DeleteContents();
  }
  ForgetStepOrder();
  // The lists of a big net's selection hold megabytes: freed, not kept.
  std::vector<CNeuron *>().swap(m_selectedNeurons);
  // Swapping with a temporary frees the storage, which clear() would not do. It also drops
  // pointers to elements that have just been deleted.
  std::vector<CNeuron *>().swap(m_extraNeurons);
  std::vector<CLink *>().swap(m_selPortLinks);
  std::vector<CLink *>().swap(m_selectedLinks);
  UpdateSelection();
  // The net and its undo steps are gone: the next net, or the rest of the
  // system, gets their memory.
  ReturnFreeMemory();
}

bool CKelvanorDoc::OnNewDocument() {
  StopRunsShort();
  // The current relation is given up before its net's contents are deleted.
  SetCurrentRelation(nullptr);
  DeleteContents();
  m_pathName.clear();
  m_modified = false;
  m_changedObjects.clear();
  UpdateSelection();
  UpdateAllViews(0, nullptr);

  m_viewState = SViewState();
  ResetAfterNetChange();

  GetCmdManager().Clear();
  m_fileEncrypted = false;
  SetPathName(std::string());
  m_teacherManager.LoadTeacherFile();
  // This comes last, so that the think threads are set up for the net as it now is, already
  // emptied.
  m_thinkProcessor.UpdateThinkMultithreading(Net(), true);
  return true;
}

void CKelvanorDoc::OnCloseDocument() {
  // A running script is told to stop and then waited for. The wait pumps messages, so a script
  // that needs this thread to answer can come to its end.
  if (!g_scriptIdle.load()) {
    AbortScript(kAbortUser, std::string());
    while (!g_scriptIdle.load())
      WaitRound(0);
  }
  // After the script: a command it sent meanwhile may have started it again.
  m_scriptTimer.Cancel();
  // The peers lose this net's neurons before its runs end.
  if (m_closeWeblinkConnections)
    m_closeWeblinkConnections();
  // Waits for the runs to end by themselves after the request. DeleteContents then finds none left
  // to stop.
  StopAllRuns();
  // The instances are released only once teaching has ended, as the teach run still uses them
  // until then.
  if (!IsTeachRunning())
    m_teacherManager.ReleaseTeachInstances();
  DeleteContents();
}

//===----------------------------------------------------------------------===//
// Runs
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::IsIdle() {
  // A running script counts as activity too, even when it has started neither a teach nor a think
  // run.
  return !IsTeachRunning() && !IsThinkRunning() && g_scriptIdle.load();
}

// One round of waiting for a run or a script. Messages are pumped only on the thread that receives
// them, and the acknowledgement events are set on each round, since the view may be unable to
// answer while its thread waits here. With 0 ms the thread merely yields.
void CKelvanorDoc::WaitRound(unsigned ms) {
  if (m_channel.IsReceiverThread())
    m_channel.Pump();
  // A run that waits for the view's acknowledgement goes on at once.
  g_teachViewAckEvent.Set();
  g_teachPointAckEvent.Set();
  g_thinkViewAckEvent.Set();
  if (ms)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else
    std::this_thread::yield();
}

// Asks the think run to stop and returns only when it has ended; there is no time limit.
void CKelvanorDoc::StopThinking() {
  if (!IsThinkRunning())
    return;
  g_thinkStopRequest.store(true);
  while (IsThinkRunning()) {
    // The resume event is set on each pass so that a paused run wakes up and sees the stop
    // request; the other event frees a run that waits for the view.
    g_thinkResumeEvent.Set();
    g_thinkViewAckEvent.Set();
    // The done event ends the wait early. Only when a slice passes without it does this thread
    // pump its messages; the loop condition then decides whether the run is really over.
    if (!g_thinkRunDoneEvent.Wait(kRunWaitSliceMs))
      WaitRound(0);
  }
}

// Teaching is stopped before thinking. The destructor passes true to StopTeaching instead, because
// there the teach thread itself has to end.
void CKelvanorDoc::StopRunsShort() {
  m_teacherManager.StopTeaching(false);
  StopThinking();
}

// Unlike StopRunsShort, this requests the stop of the teach instances and then waits as long as
// they need, pumping messages meanwhile.
void CKelvanorDoc::StopAllRuns() {
  if (IsTeachRunning())
    m_teacherManager.RequestInstanceStop();
  while (IsTeachRunning())
    WaitRound(kRunWaitSliceMs);
  StopThinking();
}

// Answers true when the start was refused, in which case the error has already been reported and
// the caller only has to return.
bool CKelvanorDoc::RefuseRunWhilePropertySheetOpen() {
  if (!IsPropertySheetOpen())
    return false;
  ReportError("Run error: The properties of net elements are being edited!",
              "The properties of net elements are being edited!\r\nClose the property sheet "
              "before starting a run.",
              "Error");
  return true;
}

bool CKelvanorDoc::RefuseTeachStart() {
  if (RefuseRunWhilePropertySheetOpen())
    return true;
  if (IsThinkRunning()) {
    ReportError("Unable to start teacher because Think process already in progress!",
                "You must stop the current Think process before to start the teacher!", "Error");
    return true;
  }
  // An open recording refuses the start as well: the run may have ended while its recording is not
  // yet closed, and a second run would get mixed up with it.
  if (IsTeachRunning() || m_recTeach) {
    ReportError("Teach process error: 'Teach Lesson' can not be performed because teach process "
                "is already in progress!",
                "Teach process is already in progress!", "Teach process error");
    return true;
  }
  return false;
}

bool CKelvanorDoc::RefuseThinkStart(EThinkStart start) {
  if (RefuseRunWhilePropertySheetOpen())
    return true;
  if (IsTeachRunning()) {
    ReportError("Think process error: Teaching is currently in progress!",
                "Teaching is currently in progress!", "Think process error");
    return true;
  }
  // Only thinking on a lesson is refused while a think run or its recording is open. Other kinds
  // of start pass this test and are left to the caller.
  if (start == EThinkStart::onLesson && (IsThinkRunning() || m_recThink)) {
    ReportError("Think process error: 'Think on Lesson' can not be performed because think "
                "process is already in progress!",
                "Think process is already in progress!", "Think process error");
    return true;
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Ports
//===----------------------------------------------------------------------===//

void CKelvanorDoc::UpdateAllViews(int hint, const CGraphObjList *objects) {
  if (!m_channel.HasReceiver())
    return;
  std::unique_ptr<CRedrawAreas> areas;
  // Areas, not elements: an element may be gone before the view gets the
  // message.
  if (objects && !objects->empty())
    areas = MakeRedrawAreas(*objects);
  // The message is posted even without areas; the view then has only the hint to go by.
  m_channel.Post(WM_APP_UPDATE_VIEW, hint, 0, std::move(areas));
}

// The rectangles are moved into the message. An empty list posts nothing, as there would be
// nothing to redraw.
void CKelvanorDoc::PostRedraw(std::vector<CRect> areas) {
  if (!m_channel.HasReceiver() || areas.empty())
    return;
  auto payload = std::make_unique<CRedrawAreas>();
  payload->m_areas = std::move(areas);
  m_channel.Post(WM_APP_UPDATE_VIEW, kHintRedrawElements, 0, std::move(payload));
}

void CKelvanorDoc::RedrawValues() {
  if (m_channel.HasReceiver())
    m_channel.Post(WM_APP_UPDATE_VIEW, kHintRedrawAll, kUpdateValuesOnly);
}

// Only the pointers are stored. The events belong to the caller, who must keep them alive for as
// long as they are set here.
void CKelvanorDoc::SetTeachAckEvents(CEvent *viewAck, CEvent *pointAck) {
  m_teachViewAck.store(viewAck);
  m_teachPointAck.store(pointAck);
}

void CKelvanorDoc::SetThinkAckEvent(CEvent *viewAck) { m_thinkViewAck.store(viewAck); }

// Without a view the answer is null, so callers must test it before they collect changed elements.
CGraphObjList *CKelvanorDoc::GetThinkChangedList() {
  return HasView() ? &m_thinkChangedList : nullptr;
}

// Link states whose update was put off are brought up to date by ending the deferral. During a run
// this does nothing, as the run may depend on the deferral.
void CKelvanorDoc::BringLinkStatesUpToDate() {
  if (IsThinkRunning() || IsTeachRunning())
    return;
  CNeuronNet *net = GetNet();
  if (net && net->GetLinkStateDeferral() != FD_NONE)
    net->SetLinkStateDeferral(FD_NONE);
}

// The viewer gets a message only while it exists and is visible, so a hidden one causes no traffic
// during a run.
void CKelvanorDoc::UpdatePatternErrorViewer() {
  if (m_patternErrViewerCreated.load() && m_patternErrViewerVisible.load())
    m_channel.Post(WM_APP_PATTERN_ERROR_UPDATE, kPatternErrorRefill);
}

void CKelvanorDoc::ResetPatternErrorViewer() {
  if (m_patternErrViewerCreated.load() && m_patternErrViewerVisible.load())
    m_channel.Post(WM_APP_PATTERN_ERROR_UPDATE, kPatternErrorReset);
}

void CKelvanorDoc::SelectNeurons(const std::vector<CNeuron *> &neurons) {
  SelectNeurons(CGraphObjList(neurons.begin(), neurons.end()));
}

bool CKelvanorDoc::IsSelectedTeacherSupervised() {
  CTeacher *teacher = m_teacherManager.GetSelectedTeacher();
  return teacher && teacher->IsSupervised();
}

std::string CKelvanorDoc::GetDocumentFolder() { return GetPathFolder(m_pathName); }

// The four teach callbacks work alike. Under the element lock, the change goes through the run's
// change record when teaching is recorded and straight to the net otherwise; the counter then
// tells readers that the structure has changed.
void CKelvanorDoc::TeachAddNeurons(const std::vector<CNeuron *> &neurons) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  if (CTeachTimeChanges *changes = RecordedTeachChanges())
    changes->AddNeurons(Net(), neurons);
  else
    CDirectTeachRecording(Net()).TeachAddNeurons(neurons);
  ++m_teachStructureChanges;
}

void CKelvanorDoc::TeachAddLinks(const std::vector<CLink *> &links) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  if (CTeachTimeChanges *changes = RecordedTeachChanges())
    changes->AddLinks(Net(), links);
  else
    CDirectTeachRecording(Net()).TeachAddLinks(links);
  ++m_teachStructureChanges;
}

void CKelvanorDoc::TeachRemoveNeurons(const std::vector<CNeuron *> &neurons) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  if (CTeachTimeChanges *changes = RecordedTeachChanges())
    changes->RemoveNeurons(Net(), neurons);
  else
    CDirectTeachRecording(Net()).TeachRemoveNeurons(neurons);
  ++m_teachStructureChanges;
  // The teacher frees them next: a script must no longer find them.
  if (m_teachStructureHooks.neuronsLeaving)
    m_teachStructureHooks.neuronsLeaving(neurons);
}

void CKelvanorDoc::TeachRemoveLinks(const std::vector<CLink *> &links) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  if (CTeachTimeChanges *changes = RecordedTeachChanges())
    changes->RemoveLinks(Net(), links);
  else
    CDirectTeachRecording(Net()).TeachRemoveLinks(links);
  ++m_teachStructureChanges;
}

// Takes the element lock and keeps it beyond the return. Each call needs a matching
// EndStructureChange, or everyone else who needs the lock stays blocked.
void CKelvanorDoc::BeginStructureChange() { m_elementLock.Lock(); }

void CKelvanorDoc::EndStructureChange() {
  // Counted at the end: a view that reads the count sees the change made.
  ++m_teachStructureChanges;
  // The hook runs before the unlock, so it sees the finished structure before anyone else can
  // change it again.
  if (m_teachStructureHooks.changed)
    m_teachStructureHooks.changed();
  m_elementLock.Unlock();
}

// The lock keeps the hooks from being replaced while a teach callback is calling one of them.
void CKelvanorDoc::SetTeachStructureHooks(STeachStructureHooks hooks) {
  std::lock_guard<CCriticalSection> guard(m_elementLock);
  m_teachStructureHooks = std::move(hooks);
}

// A change record counts only while a teach recording is open. Null sends the callbacks above down
// the direct path.
CTeachTimeChanges *CKelvanorDoc::RecordedTeachChanges() const {
  return m_recTeach ? m_teachChanges : nullptr;
}
