//===- NeuronNetRecord.cpp - The net's archive record ---------------------===//
//
// The net record, written in file version 23 and read in every version from
// 1 to 23:
//
//   1  neuron list            object list of CNeuron
//   2  link list              object list of CLink
//   3  structure valid        int32, 0 or 1
//   4  structure flags        uint32                       (versions 3 on)
//   5  teacher state valid    int32, 0 or 1                (13 on)
//   6  name                   string                       (15 on)
//   7  comment                string                       (15 on)
//   8  group list             object list of CGroup        (16 on)
//   9  teach info             CTeachInfo record (empty)    (17 on)
//  10  weight randomisation   CRandomizeDefinition record  (17 on)
//  11  threshold randomis.    CRandomizeDefinition record  (17 on)
//  12  shared-weight list     object list of CSharedWeight (19 on)
//
// An object list is a count followed by each element as an archive object.
// The version that governs items 4 to 12 is the one the element readers left:
// the schema of the last neuron or link read.
//
//===----------------------------------------------------------------------===//

#include "core/NeuronNet.h"

#include "core/BuildProgress.h"
#include "core/Group.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/RandomizeDefinition.h"
#include "core/SharedWeight.h"
#include "platform/Archive.h"

#include <algorithm>
#include <optional>

namespace {
template <class T> void WriteList(CArchive &ar, const std::vector<T *> &list) {
  // The archive's table of a big net is far larger than the caches, and each
  // element's entry lies at a random place in it: its lookup is started a
  // few elements ahead.
  constexpr size_t kLookAhead = 16;
  ar.ReserveObjects(list.size());
  ar.WriteCount(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    if (i + kLookAhead < list.size())
      ar.PrefetchObject(list[i + kLookAhead]);
    ar.WriteObject(list[i]);
  }
}

/// Reads an object list of \p T into \p list (appending). Each element is
/// owned by the list as soon as it is read; a null entry is passed over.
template <class T> void ReadList(CArchive &ar, std::vector<T *> &list) {
  uint64_t count = ar.ReadCount();
  // Room for the list at once (the list of a big net would otherwise be
  // copied at every doubling), but no more than the file can hold: an
  // element takes two bytes at least.
  if (std::optional<uint64_t> left = ar.GetBytesLeft())
    list.reserve(list.size() + size_t(std::min(count, *left / 2)));
  for (uint64_t i = 0; i < count; ++i) {
    std::unique_ptr<T> element = ar.ReadNewObjectAs<T>();
    if (element)
      list.push_back(element.release());
  }
}

bool ReadBool32(CArchive &ar) {
  int32_t value = 0;
  ar >> value;
  return value != 0;
}

/// What a net record of a file version carries beyond items 1 to 3.
struct SRecordLayout {
  bool known = true;         ///< the version is one of 1..23 (or -1)
  bool flags = false;        ///< item 4
  bool teacherState = false; ///< item 5
  bool texts = false;        ///< items 6, 7
  bool groups = false;       ///< item 8
  bool settings = false;     ///< items 9 to 11
  bool shared = false;       ///< item 12
  bool requestFromTeacherState = false;
};

SRecordLayout LayoutOf(int32_t version) {
  SRecordLayout l;
  if (version == kNoFileVersion || version == 1 || version == 2)
    return l;
  if (version < 1 || version > kCurrentFileVersion) {
    l.known = false;
    return l;
  }
  l.flags = true;
  l.teacherState = version >= 13;
  l.texts = version >= 15;
  l.groups = version >= 16;
  l.settings = version >= 17;
  l.shared = version >= 19;
  l.requestFromTeacherState = version >= 13 && version <= 15;
  return l;
}
} // namespace

bool CNeuronNet::AreStoredLayerIndicesPlausible() const {
  // RestoreLayers files every neuron that is neither an input nor an output
  // neuron by its index and creates the hidden layers up to it: no index may
  // ask for more layers than there are neurons.
  const auto limit = static_cast<int64_t>(m_neurons.size());
  return std::all_of(m_neurons.begin(), m_neurons.end(), [limit](const CNeuron *neuron) {
    return neuron->m_neuronType == NT_INPUT || neuron->m_neuronType == NT_OUTPUT ||
           neuron->m_layerIndex < LI_FIRST_HIDDEN || neuron->m_layerIndex == LI_NOT_ASSIGNED ||
           int64_t(neuron->m_layerIndex) < limit;
  });
}

void CNeuronNet::Serialize(CArchive &ar) {
  if (ar.IsStoring()) {
    SyncLinkStates(); // the record holds every link's transport state
    SetFileVersion(kCurrentFileVersion);
    WriteList(ar, m_neurons);
    WriteList(ar, m_links);
    ar << int32_t(m_structureValid ? 1 : 0) << uint32_t(m_structureFlags)
       << int32_t(m_teacherStateValid ? 1 : 0);
    ar.WriteString(m_name);
    ar.WriteString(m_comment);
    WriteList(ar, m_groups);
    m_teachInfo.Serialize(ar);
    g_weightRandomization.Serialize(ar);
    g_thresholdRandomization.Serialize(ar);
    WriteList(ar, m_sharedWeights);
    return;
  }
  CBuildProgress silent;
  Load(ar, silent);
}

void CNeuronNet::Load(CArchive &ar, CBuildProgress &progress) {
  SetRandomizeRequest(true);
  NoteElementChange(); // the elements read join the net
  ReadList(ar, m_neurons);
  ReadList(ar, m_links);
  bool recordValid = ReadBool32(ar);

  const SRecordLayout layout = LayoutOf(GetFileVersion());
  uint32_t flags = 0;
  if (layout.flags)
    ar >> flags;
  if (layout.teacherState)
    m_teacherStateValid = ReadBool32(ar);
  if (layout.texts) {
    m_name = ar.ReadString();
    m_comment = ar.ReadString();
  }
  if (layout.groups)
    ReadList(ar, m_groups);
  if (layout.settings) {
    m_teachInfo.Serialize(ar);
    // Both process-wide settings change together or not at all.
    CRandomizeDefinition weights;
    CRandomizeDefinition thresholds;
    weights.Serialize(ar);
    thresholds.Serialize(ar);
    g_weightRandomization = weights;
    g_thresholdRandomization = thresholds;
  }
  if (layout.shared)
    ReadList(ar, m_sharedWeights);
  if (layout.requestFromTeacherState)
    SetRandomizeRequest(!m_teacherStateValid);
  if (!layout.known)
    recordValid = false;

  // The elements read replace whatever layers the net had.
  if (m_structureValid)
    ResetNetStructure(false, false);
  m_structureFlags = flags;
  m_winner = nullptr;
  ResolveReferences(progress);

  // Layer indices that no analysis of this net gives (a damaged record)
  // leave the structure to a new analysis.
  if (recordValid && AreStoredLayerIndicesPlausible()) {
    RestoreLayers(progress);
    bool isolatedWithInputs = std::any_of(m_isolatedList.begin(), m_isolatedList.end(),
                                          [](const CObject *element) {
                                            return !static_cast<const CNeuron *>(element)
                                                        ->m_inputLinks.empty();
                                          });
    if (isolatedWithInputs)
      AnalyseStructure(nullptr, false);
  }
  progress.Reach(CBuildProgress::kSteps);
}
