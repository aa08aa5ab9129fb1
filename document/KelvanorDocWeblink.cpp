//===- KelvanorDocWeblink.cpp - The document's WebLink commands -----------===//
//
// The WebLink roles of the selected neurons (public, private, extern) as
// recorded scope changes, the external neurons invoked from a peer's neuron
// listing or rebound to it, and the run control that WebLink peers ask for.
// Switching WebLink on and off belongs to the program, which holds the
// transport.
//
//===----------------------------------------------------------------------===//

#include "document/KelvanorDoc.h"
#include "document/display/CommandNotice.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "core/NeuronNetWeblink.h"
#include "core/WebLinkPorts.h"
#include "document/commands/CmdAdd.h"
#include "document/commands/CmdChangeValues.h"
#include "document/display/StatusTexts.h"
#include "platform/UiService.h"
#include "training/ScriptedElements.h"
#include "training/TeachRunState.h"
#include "training/Teacher.h"

#include <algorithm>
#include <cfloat>
#include <mutex>

namespace {

/// The peer's run notices (the WebLink server channel's types 7 to 10).
constexpr uint8_t kTeachStarted = 7;
constexpr uint8_t kTeachStopped = 8;
constexpr uint8_t kThinkStarted = 9;
constexpr uint8_t kThinkStopped = 10;

// A double beyond float range, infinity included, is pulled to plus or minus FLT_MAX: 1e300
// becomes about 3.4e38, while 0.5 passes unchanged.
double ClampToFloat(double value) { return std::clamp(value, -double(FLT_MAX), double(FLT_MAX)); }

/// Gives \p neuron the host, remote ID and the values of \p info that an
/// external neuron takes (not its type, position or names).
void TakeRemoteValues(CNeuron &neuron, const CHostAddress &host, const CPubNeuronInfo &info) {
  neuron.m_hostAddress = host;
  neuron.m_remoteNeuronID = info.m_id;
  neuron.m_actFunc = info.m_actFunc;
  // The threshold is the one value here that is range-limited before it is stored.
  const double threshold = ClampToFloat(info.m_threshold);
  // A neuron tied to a shared weight takes its threshold there, so everything that uses the same
  // CSharedWeight sees the new value. Its own m_actThres is then left as it was.
  if (CSharedWeight *shared = neuron.GetSharedWeight())
    shared->m_sharedValue = threshold;
  else
    neuron.m_actThres = threshold;
  neuron.m_actSustain = info.m_actSustain;
  neuron.m_outputFireLevel = info.m_outputFireLevel;
  neuron.m_outputRecovTime = info.m_outputRecoveryTime;
  neuron.m_fireThresLow = info.m_fireThresLow;
  neuron.m_fireThresHi = info.m_fireThresHi;
}

/// A coordinate of a remote neuron shifted by \p shift, or back by it when
/// it would leave the canvas.
int32_t Shifted(int32_t value, int32_t shift) {
  // A result equal to kCanvasMax still counts as inside. With a shift of 50, 100 becomes 150, but
  // kCanvasMax - 10 would pass the edge and becomes kCanvasMax - 60. The way back stops at 0.
  return value + shift > CNeuron::kCanvasMax ? std::max(0, value - shift) : value + shift;
}

} // namespace

//===----------------------------------------------------------------------===//
// Scope changes
//===----------------------------------------------------------------------===//

bool CKelvanorDoc::ChangeSelectedScopes(const char *name,
                                        const std::function<void(CNeuron &)> &change) {
  // False means that change was never called and nothing was recorded: either no neuron is
  // selected or the recording could not begin.
  if (m_selectedNeurons.empty())
    return false;
  CWaitCursor wait;
  auto command = std::make_unique<CCmdChangeScope>(m_cmdContext);
  command->SetName(name);
  command->AddNeurons(m_selectedNeurons);
  // The old state has to be captured after the neurons are handed to the command and before change
  // touches them, or the command would hold values that are already changed.
  command->CaptureBefore();
  if (!BeginRecording(ERecording::scope, std::move(command)))
    return false;
  // The callback decides for each neuron whether to act. The command is recorded and true returned
  // even when it leaves every neuron alone, so callers count the real changes themselves.
  for (CNeuron *neuron : m_selectedNeurons)
    change(*neuron);
  Net().ResetStructure(false, false);
  EndRecording(ERecording::scope);
  // No selection mark moved, but flags such as m_selHasLocal and m_selAllPublic are derived from
  // the neurons' modes and would be stale without this.
  UpdateSelection();
  return true;
}

void CKelvanorDoc::OnMakeNeuronsPublic() {
  size_t changed = 0;
  if (!ChangeSelectedScopes(kUndoMakePublic, [&changed](CNeuron &neuron) {
        // Published and external neurons are passed over. A selection of one local, one published
        // and one external neuron therefore gives a count of 1.
        if (neuron.m_weblinkMode != WLM_LOCAL)
          return;
        neuron.SetWeblinkMode(WLM_PUBLISHED);
        neuron.SetPublished(true);
        ++changed;
      }))
    return;
  // Also reached with a count of 0, because ChangeSelectedScopes succeeds whenever the recording
  // does; the last text is for that case.
  NoteCommandResult(CountNotice(changed, "neuron made public", "neurons made public",
                                "No neuron changed: the selected neurons are not private."));
}

void CKelvanorDoc::OnMakeNeuronsPrivate() {
  size_t changed = 0;
  if (!ChangeSelectedScopes(kUndoMakePrivate, [&changed](CNeuron &neuron) {
        // The way back to local is open to external neurons as well as published ones.
        if (neuron.m_weblinkMode == WLM_PUBLISHED || neuron.m_weblinkMode == WLM_EXTERNAL) {
          neuron.SetWeblinkMode(WLM_LOCAL);
          ++changed;
        }
      }))
    return;
  NoteCommandResult(CountNotice(changed, "neuron made private", "neurons made private",
                                "No neuron changed: the selected neurons are private already."));
}

void CKelvanorDoc::OnMakeNeuronsExtern() {
  if (m_selectedNeurons.empty() || !HasView())
    return;
  // The question comes before any recording, so an answer other than Yes leaves the net and the
  // undo history alone.
  if (ShowMessage("If you make neurons extern manually you will have to use the\r\n"
                  "Extern Neurons Manager later on to assign appropriate attributes of really\r\n"
                  "existing extern neurons to them!\r\n\r\nContinue?",
                  "Request", MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  ChangeSelectedScopes(kUndoMakeExtern, [](CNeuron &neuron) {
    if (neuron.m_weblinkMode != WLM_LOCAL)
      return;
    neuron.SetWeblinkMode(WLM_EXTERNAL);
    // The neuron's own name and ID stand in for the remote ones. ReassignExternNeurons matches on
    // m_remoteNeuronName, so a peer's neuron of the same name can later be bound to this one.
    neuron.m_remoteNeuronName = neuron.m_name;
    neuron.m_remoteNeuronID = neuron.m_id;
    // No host until the External Neurons Manager assigns one: the neuron
    // connects nowhere meanwhile.
    neuron.m_hostAddress = CHostAddress(std::string(), CHostAddress::kDefaultPort, std::string());
  });
}

//===----------------------------------------------------------------------===//
// External neurons from a listing
//===----------------------------------------------------------------------===//

int CKelvanorDoc::InvokeExternNeurons(const CHostAddress &host,
                                      const std::vector<CPubNeuronInfo> &infos,
                                      int32_t gridSpacing) {
  if (m_cmdInProgress)
    return 0;
  CWaitCursor wait;
  CNeuronNet &net = Net();
  const bool netWasEmpty = net.GetNeurons().empty();
  // Read once, before the loop. Each info uses up a number even when it is skipped: with a highest
  // ID of 40 and three infos of which the second is skipped, the new neurons get 41 and 43.
  const int32_t highest = net.GetHighestID();
  std::vector<CNeuron *> added;
  int handled = 0;
  for (const CPubNeuronInfo &info : infos) {
    const int n = handled++;
    if (!IsUsableNeuronInfo(info))
      continue; // a peer's values no neuron may take
    // A remote neuron is identified by host and remote ID together; the same ID on another host is
    // a different neuron.
    const bool present = std::any_of(net.GetNeurons().begin(), net.GetNeurons().end(), [&](const CNeuron *neuron) {
      return neuron->m_weblinkMode == WLM_EXTERNAL && neuron->m_remoteNeuronID == info.m_id &&
             neuron->m_hostAddress.IsEqual(host);
    });
    // Catches a listing that names one ID twice. The new neurons are not in the net yet, so the
    // check above cannot see them, and they all share this host, so the ID alone decides.
    const bool addedAlready = std::any_of(added.begin(), added.end(), [&](const CNeuron *neuron) {
      return neuron->m_remoteNeuronID == info.m_id;
    });
    if (present || addedAlready)
      continue;
    auto neuron = std::make_unique<CNeuron>();
    neuron->SetID(uint32_t(highest + n + 1), false);
    neuron->SetWeblinkMode(WLM_EXTERNAL);
    neuron->m_neuronType = info.m_neuronType;
    TakeRemoteValues(*neuron, host, info);
    // Without a positive grid spacing the neuron's own width is the offset: a width of 60 moves x
    // from 100 to 160.
    const int32_t shift = gridSpacing > 0 ? gridSpacing : int32_t(neuron->m_width);
    neuron->SetPosition(CPoint(Shifted(info.m_x, shift), Shifted(info.m_y, shift)));
    neuron->m_name = info.m_name;
    neuron->m_remoteNeuronName = info.m_name;
    // From here until the command has executed, the raw pointers in added belong to this function,
    // which is why the failure branch deletes them.
    added.push_back(neuron.release());
  }

  int count = 0;
  if (!added.empty()) {
    auto command = std::make_unique<CCmdAdd>(m_cmdContext);
    command->SetName(kUndoInvokeExternalNeurons);
    command->AddNeurons(added);
    command->SetFilled();
    // The reference is taken before the pointer is moved away. The move hands over ownership but
    // leaves the object in place, so Execute can still be reached through it.
    CCmdAdd &add = *command;
    if (BeginOneStepCommand(std::move(command)) && add.Execute()) {
      EndCommand(true);
      SelectNeurons(added);
      count = int(added.size());
      if (netWasEmpty)
        m_cmdContext.PostViewCommand(kCmdIdZoomFit);
    } else {
      // The command lists the new neurons, so it is dropped before they are deleted.
      DropCommand();
      for (CNeuron *neuron : added)
        delete neuron;
    }
  }
  // Runs even when nothing was added or the command failed.
  net.BuildWeblinkLists();
  return count;
}

int CKelvanorDoc::ReassignExternNeurons(const CHostAddress &host,
                                        const std::vector<CPubNeuronInfo> &infos) {
  if (m_cmdInProgress)
    return 0;
  CWaitCursor wait;
  std::vector<CNeuron *> externals;
  for (CNeuron *neuron : m_selectedNeurons)
    if (neuron->m_weblinkMode == WLM_EXTERNAL)
      externals.push_back(neuron);
  // The recording opens before any value changes, and only when the selection holds an external
  // neuron.
  if (externals.empty() || !BeginChangeProperties(externals, {}, {}, kUndoReassignExternalNeurons))
    return 0;
  std::vector<CNeuron *> rebound;
  int count = 0;
  for (const CPubNeuronInfo &info : infos) {
    if (!IsUsableNeuronInfo(info))
      continue;
    // The first external neuron with the name wins. If two infos carry the same name, both are
    // applied to that neuron in turn, the later values stay, and count rises by 2 while rebound
    // lists it once.
    auto it = std::find_if(externals.begin(), externals.end(),
                           [&](const CNeuron *neuron) { return neuron->m_remoteNeuronName == info.m_name; });
    if (it == externals.end())
      continue;
    CNeuron &neuron = **it;
    // The old publisher goes before the host and remote ID change, and its successor is created
    // afterwards, so it is built from a neuron that already holds the new values.
    neuron.m_extNeuronPublisher.reset();
    TakeRemoteValues(neuron, host, info);
    neuron.m_extNeuronPublisher = GetPublisherFactory().CreateExtNeuronPublisher(neuron);
    neuron.m_extNeuronPublisher->AddHost(host);
    neuron.m_extNeuronPublisher->ConnectToHosts();
    ++count;
    if (std::find(rebound.begin(), rebound.end(), &neuron) == rebound.end())
      rebound.push_back(&neuron);
  }
  EndChangeProperties(false);
  SelectNeurons(rebound);
  return count;
}

//===----------------------------------------------------------------------===//
// Run control asked for by WebLink peers
//===----------------------------------------------------------------------===//

void CKelvanorDoc::AskTeachInstancesToStop() {
  // This only raises flags and does not wait for a teacher to end. The selected teacher is flagged
  // separately, so the request reaches it whether or not it is among the teach instances.
  CTeacher *selected = GetSelectedTeacher();
  if (selected)
    selected->m_stopRequest.store(true);
  // Guards the walk over the instance list and stays held through the call that stops scripted
  // elements.
  std::lock_guard<CCriticalSection> guard(m_teacherManager.m_lock);
  for (CObject *object : m_teacherManager.m_teachInstances)
    static_cast<CTeacher *>(object)->m_stopRequest.store(true);
  GetScriptedElementsPort().StopRunningCalls();
}

void CKelvanorDoc::RequestTeacherStop() {
  CTeacher *selected = GetSelectedTeacher();
  if (!selected || !selected->m_weblinkRemoteControl || !IsTeachRunning())
    return;
  // Set before the stop request, so a teacher that sees the request already finds the reason for
  // it.
  selected->m_stoppedRemotely.store(true);
  AskTeachInstancesToStop();
}

void CKelvanorDoc::OnPeerRunNotice(uint8_t type) {
  switch (type) {
  case kTeachStarted: {
    CTeacher *selected = GetSelectedTeacher();
    if (IsTeachRunning() || !selected || !selected->m_weblinkRemoteControl)
      return;
    // The flag is raised before the event is set, so a think thread that wakes from waiting on the
    // event finds the stop request.
    if (IsThinkRunning()) {
      g_thinkStopRequest.store(true);
      g_thinkResumeEvent.Set();
    }
    if (selected->SupportsContinuousMode())
      StartTeacher(true, true, 0);
    else
      StartTeacher(false, false, 1);
    return;
  }
  // RequestTeacherStop adds its own condition: the selected teacher must allow remote control,
  // otherwise the notice has no effect.
  case kTeachStopped:
    if (IsTeachRunning())
      RequestTeacherStop();
    return;
  // Thinking is governed by the global g_remoteThinkEnabled, teaching by the selected teacher's
  // m_weblinkRemoteControl.
  case kThinkStarted:
    if (IsThinkRunning() || !g_remoteThinkEnabled.load())
      return;
    // Called directly rather than through RequestTeacherStop, so m_stoppedRemotely stays unset and
    // the teacher's remote control setting is not asked.
    if (IsTeachRunning())
      AskTeachInstancesToStop();
    StartThink();
    return;
  case kThinkStopped:
    if (!IsThinkRunning() || !g_remoteThinkEnabled.load())
      return;
    g_thinkStopRequest.store(true);
    g_thinkResumeEvent.Set();
    return;
  default:
    return;
  }
}
