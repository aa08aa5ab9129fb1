//===- Relation.cpp - A pre-training relation between two groups ----------===//

#include "core/Relation.h"

#include "core/Group.h"
#include "core/Neuron.h"
#include "core/NeuronList.h"
#include "core/NeuronNet.h"
#include "core/UniformRandom.h"
#include "core/Utilities.h"
#include "lessons/InOutSet.h"
#include "platform/Archive.h"

#include <algorithm>
#include <mutex>
#include <utility>

// Checks whether one group of neurons can be pre-trained from another, builds the sub net between
// them and prepares the lessons for that training. CheckFeasibility comes first: it collects and
// orders the neurons of both groups and fills m_sourceNeurons, m_targetNeurons and m_subNet. The
// two Prepare methods read this state and fill a target lesson pattern by pattern through
// FillFromNet, while AddNoise disturbs the activations of the sub net's input layer. ReleaseSubNet
// empties the shared state again, after which a new check is needed. The group references keep the
// relation and its two groups informed about each other when either side goes away.
KV_IMPLEMENT_SERIAL(CRelationTeachInfo, CTeachInfo, VERSIONABLE_SCHEMA | 1)
KV_IMPLEMENT_SERIAL(CRelation, CGraphObj, VERSIONABLE_SCHEMA | kCurrentFileVersion)

namespace {
// File versions of the relation record.
constexpr int32_t kFirstRelationVersion = 17;  // relations exist
// A record of version 17 ends after the comment string, so reading noise settings from it would
// run into the next record.
constexpr int32_t kFirstTeachInfoVersion = 18; // noise settings stored

// Defaults of the noise settings.
constexpr double kDefaultNoiseRange = 0.1;
constexpr double kDefaultNoiseCentre = 0.0;

/// The shape of a neuron set laid out in grid order.
struct SGridShape {
  size_t columns = 0;      ///< length of the longest row (X)
  size_t rows = 0;         ///< number of rows (Y)
  bool rectangular = true; ///< every row has the same length
};

// Equal neuron counts do not make equal shapes: 12 neurons as 4/3 differ from 12 as 3/4, and rows
// of 4, 4 and 2 differ from a full 4/3 grid although X and Y agree.
bool operator!=(const SGridShape &a, const SGridShape &b) {
  return a.columns != b.columns || a.rows != b.rows || a.rectangular != b.rectangular;
}

/// \p neurons in grid order (a neuron hidden in a collapsed group stands at
/// its input proxy port's visible representative); \p shape receives X, Y
/// and whether the rows are of equal length.
std::vector<CNeuron *> GridOrder(const std::vector<CNeuron *> &neurons, SGridShape &shape) {
  CNeuronList list;
  for (CNeuron *neuron : neurons)
    list.AddTail(neuron);
  std::vector<CNeuron *> ordered;
  shape = SGridShape();
  list.SortIntoGrid(ordered, &shape.rectangular, &shape.columns, &shape.rows, false);
  return ordered;
}

/// The neurons among the elements of \p group (and its sub-groups).
std::vector<CNeuron *> GroupNeurons(CGroup &group) {
  CGraphObjList elements;
  group.CollectElements(elements);
  std::vector<CNeuron *> neurons;
  neurons.reserve(elements.size());
  // Collected elements can be of other kinds than neurons; the class test is what makes the
  // static_cast valid.
  for (CGraphObj *element : elements)
    if (element && element->IsKindOf(KV_RUNTIME_CLASS(CNeuron)))
      neurons.push_back(static_cast<CNeuron *>(element));
  return neurons;
}

bool ContainsInputNeuron(const std::vector<CNeuron *> &neurons) {
  return std::any_of(neurons.begin(), neurons.end(),
                     [](const CNeuron *neuron) { return neuron->m_neuronType == NT_INPUT; });
}

std::string LayoutText(const char *side, const SGridShape &shape) {
  return std::string(side) + (shape.rectangular ? " Format (RECT X/Y) = " : " Format(NON-RECT X/Y) = ") +
         std::to_string(shape.columns) + "/" + std::to_string(shape.rows);
}

bool IsLessonOutputsType(int32_t type) {
  return type == REL_LESSON_OUTPUTS || type == REL_NOISY_LESSON_OUTPUTS;
}

bool IsNoisyType(int32_t type) {
  return type == REL_NOISY_AUTOENCODER || type == REL_NOISY_LESSON_OUTPUTS;
}

/// Whether \p u, a fresh uniform draw, lets an event of probability \p p
/// happen (p >= 1 always, p <= 0 never; no draw in either case).
bool Happens(double p) {
  // A NaN probability passes both shortcuts, costs one draw and then yields false, because every
  // comparison with NaN fails.
  if (p <= 0.0)
    return false;
  if (p >= 1.0)
    return true;
  // With p = 0.3 a draw of 0.25 lets the event happen and a draw of 0.4 does not.
  return UniformRandom() <= p;
}
} // namespace

//===----------------------------------------------------------------------===//
// CRelationTeachInfo
//===----------------------------------------------------------------------===//

CRelationTeachInfo::CRelationTeachInfo()
    : m_noise(RM_GAUSS, kDefaultNoiseRange, kDefaultNoiseCentre) {}

CRelationTeachInfo::CRelationTeachInfo(const CRelationTeachInfo &other)
    : CTeachInfo(other), m_noise(other.m_noise), m_patternProbability(other.m_patternProbability),
      m_inputProbability(other.m_inputProbability) {}

CRelationTeachInfo::~CRelationTeachInfo() = default;

// Takes over only the noise settings and leaves the CTeachInfo base part alone, unlike the copy
// constructor, which copies both.
void CRelationTeachInfo::CopySettings(const CRelationTeachInfo &other) {
  m_noise = other.m_noise;
  m_patternProbability = other.m_patternProbability;
  m_inputProbability = other.m_inputProbability;
}

// The CTeachInfo base part is not written, so the record holds the noise definition followed by
// the two probabilities, in this order for both directions.
void CRelationTeachInfo::Serialize(CArchive &ar) {
  m_noise.Serialize(ar);
  if (ar.IsStoring())
    ar << m_patternProbability << m_inputProbability;
  else
    ar >> m_patternProbability >> m_inputProbability;
}

// Compares the doubles exactly and ignores the base part.
bool CRelationTeachInfo::IsEqual(const CRelationTeachInfo &other) const {
  return m_noise.m_method == other.m_noise.m_method && m_noise.m_range == other.m_noise.m_range &&
         m_noise.m_offset == other.m_noise.m_offset &&
         m_patternProbability == other.m_patternProbability &&
         m_inputProbability == other.m_inputProbability;
}

//===----------------------------------------------------------------------===//
// CRelation: element
//===----------------------------------------------------------------------===//

const char *const CRelation::kTypeNames[4] = {"AUTOENC. 1:1", "NOISY AUTOENC 1:1",
                                              "LESSON OUTPUTS TRAINING",
                                              "NOISY LESSON OUTPUTS TRAINING"};

CRelation::CRelation() { m_subNet.SetRelation(this); }

// The sub net and the two neuron lists are not copied; the copy needs its own CheckFeasibility
// before a lesson can be prepared with it.
CRelation::CRelation(const CRelation &other)
    : CGraphObj(other), m_type(other.m_type), m_sourceGroupID(other.m_sourceGroupID),
      m_targetGroupID(other.m_targetGroupID), m_name(other.m_name), m_comment(other.m_comment),
      m_teachInfo(other.m_teachInfo) {
  // The copy refers to the same groups but is not registered at its target.
  m_sourceGroup = other.m_sourceGroup;
  m_targetGroup = other.m_targetGroup;
  // The sub net must point back to this copy, not to the relation it was copied from.
  m_subNet.SetRelation(this);
}

CRelation::~CRelation() {
  // Takes the relation out of its target's incoming relations; both groups
  // forget the references. A group that is gone has cleared them already.
  m_targetGroup = nullptr;
  m_sourceGroup = nullptr;
}

//===----------------------------------------------------------------------===//
// CRelationGroupRef
//===----------------------------------------------------------------------===//

bool CRelationGroupRef::IsTarget() const { return this == &m_owner.m_targetGroup; }

// Moves the reference to another group or to none. Setting a target does not set m_registered
// here, and CheckFeasibility rejects a target whose relation is not registered.
void CRelationGroupRef::Reset(CGroup *group) {
  if (group == m_group)
    return;
  // The former group is told while m_group still names it. Only the target keeps a list of
  // incoming relations, so a source reference is merely forgotten.
  if (CGroup *former = m_group) {
    if (IsTarget())
      former->RemoveIncomingRelation(&m_owner);
    former->ForgetReference(this);
  }
  m_group = group;
  if (group)
    group->KeepReference(this);
}

// Unlike Reset, this makes no call on the group, which is going away. Losing the target also ends
// the registration; losing the source does not.
void CRelationGroupRef::GroupGone() {
  if (IsTarget())
    m_owner.m_registered = false;
  m_group = nullptr;
}

std::string CRelation::GetTypeName(int32_t type) {
  // The type byte of a record is taken over unchecked by Serialize, so values up to 255 can arrive
  // here and must not index the table of four names.
  if (type < 0 || type > 3)
    return "?";
  return kTypeNames[type];
}

// An unnamed relation from group A to a missing target reads "<Rel.> (A -> ?)".
std::string CRelation::GetDisplayText() const {
  std::string text = m_name.empty() ? "<Rel.>" : m_name;
  text += " (" + (m_sourceGroup ? m_sourceGroup->GetName() : std::string("?")) + " -> ";
  text += (m_targetGroup ? m_targetGroup->GetName() : std::string("?")) + ")";
  return text;
}

// Groups are compared by their stored IDs, not by pointer; registration and the sub net play no
// part.
bool CRelation::IsEqual(const CRelation &other) const {
  return m_type == other.m_type && m_sourceGroupID == other.m_sourceGroupID &&
         m_targetGroupID == other.m_targetGroupID && m_name == other.m_name &&
         m_comment == other.m_comment && m_teachInfo.IsEqual(other.m_teachInfo);
}

void CRelation::Serialize(CArchive &ar) {
  CGraphObj::Serialize(ar);
  if (ar.IsStoring()) {
    ar << uint8_t(m_type) << int32_t(m_sourceGroupID) << int32_t(m_targetGroupID) << m_name
       << m_comment;
    m_teachInfo.Serialize(ar);
    return;
  }
  // Data without a file version is accepted and read in the current layout, noise settings
  // included.
  const int32_t version = GetFileVersion();
  if ((version != kNoFileVersion && version < kFirstRelationVersion) ||
      version > kCurrentFileVersion)
    throw CArchiveException(CArchiveException::badSchema,
                            "relation record of file version " + std::to_string(version));
  // Everything is read into locals first, so a short record throws before a field of this class
  // has changed; only the base part has been read by then.
  uint8_t type = 0;
  int32_t sourceGroupID = 0;
  int32_t targetGroupID = 0;
  std::string name;
  std::string comment;
  ar >> type >> sourceGroupID >> targetGroupID >> name >> comment;
  // Starts with the default noise settings, which a version 17 record therefore ends up with:
  // Gaussian, range 0.1, centre 0.
  CRelationTeachInfo teachInfo;
  if (version == kNoFileVersion || version >= kFirstTeachInfoVersion)
    teachInfo.Serialize(ar);
  m_type = type;
  // Only the IDs are restored; the references to the groups themselves are not touched here.
  m_sourceGroupID = sourceGroupID;
  m_targetGroupID = targetGroupID;
  m_name = std::move(name);
  m_comment = std::move(comment);
  m_teachInfo.CopySettings(teachInfo);
}

//===----------------------------------------------------------------------===//
// CRelation: feasibility
//===----------------------------------------------------------------------===//

bool CRelation::CheckFeasibility(CNeuronNet &net, bool &warnings, std::string &report) {
  // Works through the tests from the references to the neuron chain and puts the reason for a
  // refusal into the report. Warnings alone leave the relation feasible. Beyond answering, it
  // builds the sub net that the pre-training methods use.
  warnings = false;
  std::string message;
  if (!net.IsStructureValid())
    net.AnalyseStructure(nullptr, true);

  report = "Relation " + (m_name.empty() ? std::string("<unnamed> ") : "<" + m_name + "> ") +
           "of type <" + GetTypeName(m_type) + ">";
  const std::string sourceName = m_sourceGroup ? m_sourceGroup->GetName() : "?";
  const std::string targetName = m_targetGroup ? m_targetGroup->GetName() : "?";

  bool feasible = false;
  // The first missing link decides the message. A target can be referenced without the relation
  // being registered there, hence the separate second test.
  if (!m_targetGroup) {
    message = "Target group not found: Deleted?";
  } else if (!m_registered) {
    message = "Relation not connected to target group. Target group deleted?";
  } else if (!m_sourceGroup) {
    message = "Internal software error: Relation not connected to source group.";
  } else {
    std::vector<CNeuron *> sources = GroupNeurons(*m_sourceGroup);
    std::vector<CNeuron *> targets = GroupNeurons(*m_targetGroup);
    SGridShape sourceShape;
    SGridShape targetShape;
    feasible = true;
    // A 1:1 relation teaches input j as output j, so 5 sources cannot serve 4 targets. Relations
    // that train lesson outputs take their desired values from a lesson, and the group sizes may
    // differ.
    if (!IsLessonOutputsType(m_type) && sources.size() != targets.size()) {
      message = "Neuron count in source group (" + std::to_string(sources.size()) +
                ") does not match neuron count in target group (" +
                std::to_string(targets.size()) + ").";
      feasible = false;
    } else if (ContainsInputNeuron(targets)) {
      message = "Target group contains input neurons.";
      feasible = false;
    } else {
      // The member lists are replaced only from here on. A refusal above leaves the lists and the
      // sub net of an earlier check in place until ReleaseSubNet is called.
      m_sourceNeurons = GridOrder(sources, sourceShape);
      m_targetNeurons = GridOrder(targets, targetShape);
      // The counts already agree for a 1:1 relation, so a different layout, such as 4/3 against
      // 3/4, is worth a warning but does not prevent training.
      if (!IsLessonOutputsType(m_type) && sourceShape != targetShape) {
        warnings = true;
        message = "Source and destination group have different X/Y layouts:\r\n" +
                  LayoutText("Source", sourceShape) + "\r\n" +
                  LayoutText("Destination", targetShape);
      }
    }

    if (feasible) {
      std::vector<CNeuron *> chain;
      // The result is a set of bits, so several findings can be reported at once. The first two
      // below make the relation infeasible, the third only adds a warning.
      const uint32_t bits = CNeuronNet::FindConnectingNeurons(m_sourceNeurons, m_targetNeurons,
                                                              chain);
      bool chainPassed = true;
      if (bits & CNR_NO_SOURCE_FEEDS_TARGETS) {
        message += "\r\n\r\nNo source neurons found which provide input to the destination "
                   "neurons.";
        chainPassed = false;
      }
      if (bits & CNR_SOURCES_AFTER_TARGETS) {
        message += "\r\n\r\nSource neurons found which are in a higher layer than target neurons.";
        chainPassed = false;
      }
      if (bits & CNR_SOURCES_NOT_ALL_ON_CHAIN) {
        message += "\r\n\r\nNot all source neurons are found to be part of think chain.";
        warnings = true;
      }
      feasible = chainPassed;
      // The old structure is dropped before the new chain is set, even if the chain has failed its
      // tests.
      m_subNet.ResetStructure(false, false);
      const bool built = m_subNet.SetNeurons(chain);
      // A failed build is reported only for a chain that passed; otherwise the message already
      // holds the actual reason.
      if (chainPassed && !built) {
        message += "\r\n\r\nUnknown fatal error: Unable to build sub net!";
        feasible = false;
      }
    }
  }

  // The message is empty when the relation is feasible without warnings, since each text added
  // above goes with a warning or a refusal.
  report += "from <" + sourceName + "> to <" + targetName + "> ";
  if (!feasible)
    report += "is not feasible:\r\n" + message;
  else if (warnings)
    report += "is feasible but warnings apply:\r\n" + message;
  else
    report += "is feasible." + message;
  return feasible;
}

// The lists hold plain pointers to neurons they do not own. Emptying them together with the sub
// net leaves no part of this state referring to neurons of the last check.
void CRelation::ReleaseSubNet() {
  m_subNet.ResetStructure(false, false);
  m_subNet.SetNeurons({});
  m_sourceNeurons.clear();
  m_targetNeurons.clear();
}

//===----------------------------------------------------------------------===//
// CRelation: pre-training
//===----------------------------------------------------------------------===//

bool CRelation::NetMustThink() const {
  CSubNet &subNet = const_cast<CSubNet &>(m_subNet);
  // One sub net input that is neither an input neuron nor a hidden neuron in the input layer is
  // enough: its activation depends on other neurons, so applying a pattern alone does not bring it
  // up to date. A source group deep inside the net is such a case. An empty input layer gives
  // false.
  for (CObject *element : subNet.GetInputLayer()) {
    const auto *neuron = static_cast<const CNeuron *>(element);
    if (neuron->m_neuronType == NT_INPUT)
      continue;
    if (neuron->m_neuronType == NT_HIDDEN && neuron->m_layerIndex == LI_INPUT)
      continue;
    return true;
  }
  return false;
}

// Builds a lesson whose desired outputs equal its inputs. The source lesson supplies only input
// patterns; what the source group makes of them becomes both sides of the target lesson.
bool CRelation::PrepareAutoEncoderLesson(CNeuronNet &net, CLesson &source, CLesson &target,
                                         std::string &message) {
  uint32_t flags = 0;
  // The inputs are matched with the whole net, not the sub net, because FillFromNet applies the
  // patterns to the whole net.
  if (!source.SyncWithNet(&net, flags, nullptr, LSM_KEEP, LSS_INPUTS_ONLY)) {
    message = "Lesson inputs not synchronized with net inputs";
    return false;
  }
  // The output layer of the sub net must have as many neurons as the target group gave in
  // CheckFeasibility, or the copied values would not match the neurons to be trained.
  if (m_targetNeurons.size() != m_subNet.GetOutputLayer().GetCount()) {
    message = "Tail count of sub net does not match sub net's destination group count";
    return false;
  }
  if (!target.NamesFromNet(&m_subNet, flags, nullptr))
    return false;
  return FillFromNet(net, source, target, [&](int64_t, CInOutSet &pattern) {
    // The inputs were read from the net just before this function is called, so the pattern can be
    // copied onto itself. With 3 inputs it needs at least 3 outputs; any further outputs keep
    // their values.
    const size_t inputs = pattern.GetInputCount();
    if (pattern.GetOutputCount() < inputs) {
      message = "Unable to copy inputs of temporary lesson to its outputs.";
      return false;
    }
    for (size_t j = 0; j < inputs; ++j)
      pattern.SetOutput(int64_t(j), pattern.GetInput(int64_t(j)));
    return true;
  });
}

// Builds a lesson that pairs the activations at the sub net's inputs with the desired outputs of
// the source lesson, so the target group learns the lesson's outputs directly.
bool CRelation::PrepareLessonOutputsLesson(CNeuronNet &net, CLesson &source, CLesson &target,
                                           std::string &message) {
  uint32_t flags = 0;
  // The source lesson is matched with two nets: its outputs with the sub net, whose output layer
  // is to learn them, and its inputs with the whole net, which has to be driven by them.
  if (!source.SyncWithNet(&m_subNet, flags, nullptr, LSM_KEEP, LSS_OUTPUTS_ONLY) ||
      !source.SyncWithNet(&net, flags, nullptr, LSM_KEEP, LSS_INPUTS_ONLY)) {
    message = "Lesson not synchronized with net";
    return false;
  }
  const size_t outputs = m_subNet.GetOutputLayer().GetCount();
  if (outputs != source.GetOutputCount()) {
    message = "Tail count of sub net does not match number o outputs of active lesson";
    return false;
  }
  if (!target.NamesFromNet(&m_subNet, flags, nullptr))
    return false;
  return FillFromNet(net, source, target, [&](int64_t i, CInOutSet &to) {
    const CInOutSet *from = source.GetPattern(i);
    // The smallest count bounds both the read and the write: with 3 outputs in the net but 2 in
    // the source pattern, two values are copied and the third stays as it was.
    const size_t n = std::min({outputs, to.GetOutputCount(), from->GetOutputCount()});
    for (size_t j = 0; j < n; ++j)
      to.SetOutput(int64_t(j), from->GetOutput(int64_t(j)));
    return true;
  });
}

// Runs each source pattern through the net and records what arrives at the sub net's inputs as
// pattern i of the target, then lets the callback supply the outputs. The target gets the size of
// the source, so equal indices belong together. The net is left with the activations of the last
// pattern applied.
template <class OutputsFn>
bool CRelation::FillFromNet(CNeuronNet &net, CLesson &source, CLesson &target,
                            OutputsFn &&outputs) {
  target.Clear();
  const int64_t size = source.GetSize();
  target.SetSize(size);
  const bool think = NetMustThink();
  for (int64_t i = 0; i < size; ++i) {
    // The order matters: the pattern sets the net's inputs, the optional think step carries them
    // to the source group, and only then are the activations read.
    source.ApplyPattern(&net, i, nullptr);
    if (think)
      net.ThinkStep(nullptr, false);
    target.InputsFromNet(i);
    // No pattern lock around the outputs: they read the source lesson, whose
    // lock comes before any pattern's (each access locks the pattern), and
    // nobody else reads the target while it is being prepared.
    CInOutSet *pattern = target.GetPattern(i);
    // A failing callback ends the run at once; the target keeps its full size, but the outputs of
    // the later patterns are not filled.
    if (!outputs(i, *pattern))
      return false;
  }
  return true;
}

// Chance is applied twice, once for the whole pattern and then for each input. With probabilities
// 0.5 and 0.2, an input is disturbed in 10% of the calls on average. The relation type is not
// tested here.
void CRelation::AddNoise() {
  const CRelationTeachInfo &info = m_teachInfo;
  if (!Happens(info.m_patternProbability))
    return;
  for (CObject *element : m_subNet.GetInputLayer()) {
    auto *neuron = static_cast<CNeuron *>(element);
    if (!Happens(info.m_inputProbability))
      continue;
    const double noise = info.m_noise.m_method == RM_GAUSS
                             ? GaussRandom(info.m_noise.m_range, info.m_noise.m_offset)
                             : (2.0 * UniformRandom() - 1.0) * info.m_noise.m_range +
                                   info.m_noise.m_offset;
    double value = neuron->m_act + noise;
    // For a normalised neuron the noise counts in the units of the real value, so the activation
    // is converted back, disturbed and normalised again. Otherwise it is added directly: 0.5 with
    // noise 0.1 gives 0.6.
    if (neuron->m_useNormalization)
      value = neuron->NormalizeValue(neuron->DenormalizeValue(neuron->m_act) + noise);
    neuron->SetActivation(value, true);
  }
}

void CRelation::EditRandomization(const RelationRandomizationDialog &dialog) {
  if (!IsNoisyType(m_type) || !dialog)
    return;
  // The dialog edits copies, so a cancelled dialog leaves the settings untouched. Accepted values
  // are stored without a range check; a probability of 1.5 acts like 1 in AddNoise, a negative one
  // like 0.
  CRandomizeDefinition noise = m_teachInfo.m_noise;
  double patternProbability = m_teachInfo.m_patternProbability;
  double inputProbability = m_teachInfo.m_inputProbability;
  if (!dialog(noise, patternProbability, inputProbability))
    return;
  m_teachInfo.m_noise = noise;
  m_teachInfo.m_patternProbability = patternProbability;
  m_teachInfo.m_inputProbability = inputProbability;
}
