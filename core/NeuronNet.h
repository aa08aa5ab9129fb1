//===- NeuronNet.h - One neural net ------------------------------*- C++ -*-===//
//
// CNeuronNet is one neural net. It owns the net's elements (neurons, links,
// groups and shared weights), hands out element IDs, sorts its neurons into
// layers (the structure analysis), computes the whole net once per think
// step, and writes and reads the net's archive record in every file version.
// It also holds the net's name, comment, errors and run counters.
//
// The document owns one net for its whole life (emptied and refilled, never
// replaced); the net stock, relations, sub-nets, the averager and the
// teachers hold further nets or copies. CSubNet derives from it and lists the
// elements of another net without owning them.
//
// The sources are split by topic: NeuronNet.cpp (container, elements, IDs,
// copy, merge, references), NeuronNetRecord.cpp (archive record),
// NetAnalysis.cpp (layers and the analysis) and ThinkStep.cpp (think step and
// WebLink lists).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Constants.h"
#include "core/GraphObj.h"
#include "core/NetAnalyser.h"
#include "core/NeuronLayer.h"
#include "core/ObjectProcessor.h"
#include "core/TeachInfo.h"
#include "platform/DrawContext.h"
#include "platform/Object.h"
#include "platform/Sync.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CArchive;
class CEvent;
class CBlockInputs;
class CBuildProgress;
class CFastLayerPlan;
enum EFastDeferral : uint8_t;
class CGroup;
class CLesson;
class CLink;
class CNeuron;
class CRelation;
class CSharedWeight;

//===----------------------------------------------------------------------===//
// Structure flags and layer properties
//===----------------------------------------------------------------------===//

/// What the structure analysis found: an OR of ENetStructureFlag bits.
using NetStructureFlags = uint32_t;

/// The bits of NetStructureFlags.
enum ENetStructureFlag : uint32_t {
  /// The net has no neurons.
  NSF_NO_NEURONS = 0x1,
  /// There are output neurons but no input neurons.
  NSF_NO_INPUT_NEURONS = 0x2,
  /// There are input neurons but no output neurons.
  NSF_NO_OUTPUT_NEURONS = 0x4,
  /// Two input neurons share a name.
  NSF_DUPLICATE_INPUT_NAMES = 0x8,
  /// Two output neurons share a name.
  NSF_DUPLICATE_OUTPUT_NAMES = 0x10,
  /// A neuron (input or hidden) has no output links.
  NSF_MISSING_OUTPUT_LINKS = 0x20,
  /// A neuron (output or hidden) has no input links.
  NSF_MISSING_INPUT_LINKS = 0x40,
  /// Neurons were left that fit in no layer (they went to the isolated list).
  NSF_UNPLACEABLE_NEURONS = 0x80,
  /// A sub-net's layers could not be restored from the stored layer indices.
  NSF_SUBNET_NOT_RESTORED = 0x100,
  /// A proxy port of a group is not bound to a neuron.
  NSF_UNBOUND_PROXY_PORT = 0x200,
};

/// The properties of one layer, kept per layer index in CNeuronNet's layer
/// property array (index = layer index + 4).
struct CLayerProp {
  /// Every neuron of the layer is passive (needs no teaching work).
  bool m_allPassive = true;
  /// Every neuron of the layer is fully locked.
  bool m_allLocked = true;
};

/// The three kinds of neuron work of a think pass (the kind argument of
/// CNeuronNet::ProcessObject).
enum EThinkPassKind : int64_t {
  /// CalcActivation.
  TPK_ACTIVATION = 0,
  /// CalcActivation, then winner tracking (output layer).
  TPK_ACTIVATION_WINNER = 1,
  /// CalcOutput.
  TPK_OUTPUT = 2,
};

/// The result bits of CNeuronNet::FindConnectingNeurons.
enum EConnectingNeuronsResult : uint32_t {
  /// No source neuron feeds the target neurons.
  CNR_NO_SOURCE_FEEDS_TARGETS = 0x1,
  /// Source neurons lie in a later layer than target neurons.
  CNR_SOURCES_AFTER_TARGETS = 0x2,
  /// Not every source neuron lies on a chain to the targets.
  CNR_SOURCES_NOT_ALL_ON_CHAIN = 0x8,
};

//===----------------------------------------------------------------------===//
// Shotgun settings
//===----------------------------------------------------------------------===//

/// How the shotgun command scales its perturbation.
enum EShotgunType : int32_t {
  SHOTGUN_PERCENTAGED = 0, ///< relative to the value, in percent
  SHOTGUN_ABSOLUTE = 1,    ///< absolute
};

/// How the shotgun command draws its perturbation.
enum EShotgunDistribution : int32_t {
  SHOTGUN_DISTRIBUTE_HOMOGENEOUS = 0, ///< uniformly
  SHOTGUN_DISTRIBUTE_GAUSS = 1,       ///< normally
};

/// The values of the document's shotgun command.
struct SShotgunSettings {
  int32_t type = SHOTGUN_PERCENTAGED;                ///< EShotgunType
  int32_t distribution = SHOTGUN_DISTRIBUTE_HOMOGENEOUS; ///< EShotgunDistribution
  double absoluteRange = 0.1;
  double percentageRange = 1.0;
  double absoluteSigma = 0.1;
  double absoluteMean = 0.0;
  double percentageSigma = 1.0;
  double percentageMean = 0.0;
};

/// The process-wide shotgun settings; edited by the document's shotgun
/// command on the GUI thread, read by CNeuronNet::CalcShotgunDelta.
extern SShotgunSettings g_shotgunSettings;

//===----------------------------------------------------------------------===//
// CNeuronNet
//===----------------------------------------------------------------------===//

/// One neural net (see the file comment).
///
/// Element IDs are unique over the neurons, groups and shared weights of the
/// net; links and proxy ports carry none. New elements take highest ID + 1.
///
/// Threads: the net lock guards the net error and the training error, the
/// whole structure analysis, the rebuild of the WebLink lists, the WebLink
/// idle test and the appends to a collected list during a parallel think
/// pass. Every other change of the net (adding, removing, copying, loading,
/// emptying) is made on the GUI thread while no think or teach run is active,
/// so it takes no lock.
class CNeuronNet : public CObject, public IObjectProcessor {
  KV_DECLARE_SERIAL(CNeuronNet)

public:
  /// The lowest float, the start of every search for the winner.
  static constexpr double kLowestActivation = -3.4028234663852886e38;

  /// An empty net: no elements, no layers, structure invalid, randomisation
  /// requested, errors -1.0, owns its elements.
  CNeuronNet();
  CNeuronNet(const CNeuronNet &) = delete;
  CNeuronNet &operator=(const CNeuronNet &) = delete;
  /// Takes the net out of the member nets of every neuron (clearing a home
  /// net that names it); then, when the net owns its elements,
  /// DeleteContents, otherwise ResetStructure(false, false).
  ~CNeuronNet() override;

  //===--------------------------------------------------------------------===//
  // Construction, emptying and copying
  //===--------------------------------------------------------------------===//

  /// Deletes every element and the WebLink state bound to them (the neurons'
  /// publishers); a net that does not own its elements only lets go of them.
  /// Then the net is empty: highest ID 0, think-step counter 0, errors -1.0,
  /// no active lesson, no winner, structure reset with the randomisation
  /// request set.
  void DeleteContents();

  /// Makes this net an independent copy of \p source: deletes this net's
  /// elements (WebLink state left alone), resets it, adds copies of all of
  /// the source's elements (AddElementCopies with \p resolve) and copies the
  /// name, the comment, the display flags and both errors.
  void CopyFrom(CNeuronNet &source, bool resolve);

  /// Makes this empty net, which owns its elements, a copy of \p source
  /// for lesson-parallel teaching that shares the source's links instead of
  /// copying them: copies of its neurons, each listing the source's own
  /// links, its layer lists and analysis over the copies (the teach
  /// preparation's flags included), and a copy of its compiled plan that
  /// keeps the copy's weights and accumulators (see
  /// CFastLayerPlan::CopyForLinkSharingNet), with the name, display flags
  /// and both errors. Only where the source's plan holds everything a teach
  /// pass reads and changes of its links (CFastLayerPlan::IsSelfContained):
  /// an analysed net, not a sub-net, without shared weights or WebLink
  /// neurons, thinking through its plan, which is made when missing.
  /// \returns false, leaving this net empty, where it cannot.
  ///
  /// The copy thinks and teaches through its plan only: it never reads,
  /// changes or transports a link (its link-state deferral stays FD_ALL),
  /// never compiles its plan or analyses its structure again (a plan whose
  /// neurons changed makes the structure invalid: think steps then do
  /// nothing), and lists no link of its own (GetLinks is empty). The source
  /// must outlive it and keep its links unchanged meanwhile.
  bool CopySharingLinks(CNeuronNet &source);
  /// Whether the net is a copy that shares another net's links
  /// (CopySharingLinks).
  bool SharesLinks() const { return m_sharesLinks; }

  /// Adds copies (copy constructors) of the elements of up to four lists
  /// (each may be null), in the order neurons, shared weights, links, groups;
  /// the highest ID rises to the ID of each neuron, shared weight and group
  /// copy. With \p resolve, ResolveReferences and then ResetStructure(true,
  /// true) follow.
  void AddElementCopies(const std::vector<CNeuron *> *neurons,
                        const std::vector<CLink *> *links, const std::vector<CGroup *> *groups,
                        const std::vector<CSharedWeight *> *sharedWeights, bool resolve);

  /// Prepares \p other for merging into this net: renumbers its neurons,
  /// groups and shared weights (in that order) above this net's highest ID
  /// (which stays), rebinds the links, ports, members, relations and sharers
  /// of \p other to the new IDs, and with \p placeRight (and a non-empty
  /// bounding rectangle of this net, see CNetCanvas) moves \p other to the
  /// right of this net, tops aligned, 45 units apart and ending at least 45
  /// units before the canvas edge. \p keepNames keeps the names; otherwise neurons and groups
  /// are renamed with their new ID (their SetID). Nothing happens when
  /// \p other has no neurons, groups and shared weights.
  void PrepareMerge(CNeuronNet &other, bool placeRight, bool keepNames);

  //===--------------------------------------------------------------------===//
  // Elements
  //===--------------------------------------------------------------------===//

  /// Files a neuron, link, group or shared weight (the net owns it from then
  /// on). With \p restorePosition the element goes back right after its
  /// remembered predecessor (at the head without one, at the tail when the
  /// predecessor is no longer listed); otherwise it is appended and, except
  /// for links, the highest ID rises to its ID. A group then re-registers its
  /// relations. Resets a valid structure and clears the winner. Returns false
  /// (and changes nothing) for a null element or any other kind.
  bool AddElement(CGraphObj *element, bool restorePosition);

  /// Takes a neuron, group, shared weight or link out of its list without
  /// deleting it (the caller owns it from then on) and remembers its
  /// predecessor for AddElement. A neuron leaves the net's membership and
  /// its WebLink roles end; a group unregisters its relations. Clears the
  /// winner and resets a valid structure. Nothing for an element the net does
  /// not hold.
  virtual void RemoveElement(CGraphObj *element);

  /// Takes every element of \p elements that the net holds out of it in one
  /// pass per list, as RemoveElement does for each (elements the net does not
  /// hold are passed over). Each remembers as its predecessor the element
  /// before it (null at the head), as RemoveElement called from the last
  /// would leave it, so RestoreElements puts the batch back in its old order.
  /// Resets a valid structure once. Linear in the net's lists: the batch is
  /// known by its marks (CBatchMarks), so no other element of the net may be
  /// batch-marked by a caller meanwhile.
  void RemoveElements(const CGraphObjList &elements);
  /// RemoveElements for the elements that are batch-marked now (the caller
  /// marked the batch, e.g. a delete that marked its links): no list of the
  /// batch is copied.
  virtual void RemoveBatchMarked();
  /// Files again the elements of \p elements (taken out by RemoveElements or
  /// RemoveElement) in one pass per list: each right after its remembered
  /// predecessor, which may be one of \p elements; elements that follow the
  /// same predecessor keep their order in \p elements; an element whose
  /// predecessor is neither listed nor restored goes to the tail. Groups
  /// re-register their relations as with AddElement. Resets a valid
  /// structure once and clears the winner.
  void RestoreElements(const CGraphObjList &elements);
  /// RestoreElements for a batch of links only.
  void RestoreLinks(const std::vector<CLink *> &links);

  /// Binds every reference that the elements hold by ID to the element
  /// itself, after loading or copying: group nesting and membership, proxy
  /// ports, visibility, shared weights, link ends, relations; recomputes the
  /// highest ID; locks every input neuron with threshold 0; deletes groups
  /// left without members. An ID that names no element leaves the reference
  /// unbound.
  void ResolveReferences();
  /// ResolveReferences, telling \p progress how far counting and binding the
  /// links has come (the parts up to CBuildProgress::kLinksBound).
  void ResolveReferences(CBuildProgress &progress);

  /// Whether \p neuron has at least one input link (a sub-net: from one of
  /// its members).
  virtual bool HasInputLinks(const CNeuron *neuron) const;
  /// Whether \p neuron has at least one output link (a sub-net: to one of its
  /// members).
  virtual bool HasOutputLinks(const CNeuron *neuron) const;

  /// The element lists, in list order.
  const std::vector<CNeuron *> &GetNeurons() const { return m_neurons; }
  const std::vector<CLink *> &GetLinks() const { return m_links; }
  const std::vector<CGroup *> &GetGroups() const { return m_groups; }
  /// Makes room in the link list for \p count more links, so that a command
  /// about to add millions of them grows the list once. Grows by at least
  /// half the capacity, so that many small additions stay linear.
  void ReserveLinks(size_t count) {
    const size_t wanted = m_links.size() + count;
    if (wanted > m_links.capacity())
      m_links.reserve(wanted > m_links.capacity() * 3 / 2 ? wanted : m_links.capacity() * 3 / 2);
  }
  const std::vector<CSharedWeight *> &GetSharedWeights() const { return m_sharedWeights; }
  /// Makes room in every element list for the elements a command is about
  /// to add (\p neurons, \p links, \p groups, \p sharedWeights more), so
  /// that adding them allocates nothing. \throws std::bad_alloc, no list
  /// changed.
  void ReserveElements(size_t neurons, size_t links, size_t groups, size_t sharedWeights) {
    m_neurons.reserve(m_neurons.size() + neurons);
    ReserveLinks(links);
    m_groups.reserve(m_groups.size() + groups);
    m_sharedWeights.reserve(m_sharedWeights.size() + sharedWeights);
  }

  /// The net's element stamp: a number that no other net of the process has
  /// had, and that changes whenever an element is added, removed or put
  /// back and when the net is emptied, copied into or loaded. A teacher
  /// keeps the stamp of the net it taught (CTeacher::AsksToBePrepared).
  uint64_t GetElementStamp() const { return m_elementStamp; }

  /// The highest element ID in use (0 in an empty net).
  int32_t GetHighestID() const { return m_highestID; }
  /// The ID a new element takes: highest ID + 1.
  int32_t GetNextID() const { return m_highestID + 1; }
  /// Raises the highest ID to \p id when that is higher.
  void RaiseHighestID(int32_t id) {
    if (id > m_highestID)
      m_highestID = id;
  }

  /// Whether the net deletes its elements when emptied or destroyed.
  bool OwnsElements() const { return m_ownsElements; }
  /// Sets whether the net owns its elements (a sub-net's per-thread teaching
  /// copy owns its element copies).
  void SetOwnsElements(bool owns) { m_ownsElements = owns; }

  //===--------------------------------------------------------------------===//
  // Structure analysis and layers (NetAnalysis.cpp)
  //===--------------------------------------------------------------------===//

  /// Sorts the neurons into layers, breaks cycles, classifies the links as
  /// loop-back or forward, sets the layer properties and the neurons' passive
  /// and lock flags, registers the net in every neuron, and marks the
  /// structure valid; all under the net lock. \p collected, when given,
  /// receives the neurons with duplicate names, neurons that fit in no layer,
  /// links whose loop-back flag changed from the drawing's, and, unless
  /// \p leaveOutUnlinked, neurons without input or output links. Returns the
  /// flags found (also stored in the net); never fails.
  virtual NetStructureFlags AnalyseStructure(CGraphObjList *collected, bool leaveOutUnlinked);
  /// Marks the structure invalid and empties the layer lists (also the
  /// WebLink lists); the active lesson forgets its binding to the net; the
  /// errors become -1.0. With \p clearIndices every neuron's layer index
  /// becomes LI_NOT_ASSIGNED; with \p randomizeRequest the randomisation is
  /// requested and the teacher state becomes invalid.
  virtual void ResetStructure(bool randomizeRequest, bool clearIndices);
  /// Rebuilds the layer lists from the layer indices stored in the neurons
  /// (after loading a record whose structure was valid, or for a sub-net from
  /// the full net's indices) and completes the analysis from there: loop-back
  /// flags, registration in the neurons, a sub-net's own lists, layer
  /// properties. An empty net, or a neuron whose index is unassigned or below
  /// -4, leaves the structure invalid and the layer lists empty. Always
  /// rebuilds the WebLink lists.
  void RestoreLayers();
  /// RestoreLayers, telling \p progress the end of each of its parts (up to
  /// CBuildProgress::kLayersFinished; the analysis after it ends the build).
  void RestoreLayers(CBuildProgress &progress);
  /// Computes \p neuron's passive flag (m_teachExcluded).
  virtual void ClassifyNeuron(CNeuron *neuron);
  /// Classifies every neuron and sets every layer's all-passive flag.
  void UpdateLayerActiveFlags();
  /// Sets every neuron's fully-locked flag and every layer's all-locked flag.
  void UpdateLayerLockFlags();
  /// Refreshes the snapshot of every layer list (a sub-net's own input and
  /// output lists included), then UpdateLayerThreadCounts.
  void UpdateLayerSnapshots();
  /// Recomputes the thread counts of every layer list (a sub-net's own input
  /// and output lists included) from the process-wide multithreading
  /// settings.
  void UpdateLayerThreadCounts();

  /// The input and the output layer list (a sub-net: its own lists).
  virtual CNeuronLayer &GetInputLayer() { return m_inputLayer; }
  virtual CNeuronLayer &GetOutputLayer() { return m_outputLayer; }
  /// The other layer lists.
  CNeuronLayer &GetContextList() { return m_contextList; }
  CNeuronLayer &GetIsolatedList() { return m_isolatedList; }
  CNeuronLayer &GetLoopBackSources() { return m_loopBackSources; }
  size_t GetHiddenLayerCount() const { return m_hiddenLayers.size(); }
  /// Hidden layer \p index (below GetHiddenLayerCount()).
  CNeuronLayer &GetHiddenLayer(size_t index) { return *m_hiddenLayers[index]; }
  /// The layer property records, indexed by layer index + 4 (0 isolated,
  /// 1 input, 2 context, 3 output, 4 + i hidden layer i); empty while the
  /// structure is not analysed.
  const std::vector<CLayerProp> &GetLayerProps() const { return m_layerProps; }

  bool IsStructureValid() const { return m_structureValid; }
  NetStructureFlags GetStructureFlags() const { return m_structureFlags; }
  bool AreLayerPropsValid() const { return m_layerPropsValid; }
  /// Links classified as loop-back by the last analysis, self-loops included.
  int32_t GetLoopBackLinkCount() const { return m_loopBackLinkCount; }

  //===--------------------------------------------------------------------===//
  // Path search between two neuron sets (NetPaths.cpp)
  //===--------------------------------------------------------------------===//

  /// Collects into \p chain (emptied first) the neurons of the think chain
  /// from \p sources to \p targets, for a relation's sub-net: the source
  /// neurons, the neurons lying after the sources on a path to the targets,
  /// and the targets, ordered by layer. Works on the layer indices of the
  /// last analysis. Returns an OR of EConnectingNeuronsResult bits (0 when
  /// the chain is complete); on CNR_SOURCES_AFTER_TARGETS \p chain stays
  /// empty. Ends on every net, loops included.
  static uint32_t FindConnectingNeurons(const std::vector<CNeuron *> &sources,
                                        const std::vector<CNeuron *> &targets,
                                        std::vector<CNeuron *> &chain);
  /// The first layer, in processing order, of \p neurons: LI_NOT_ASSIGNED for
  /// an empty set, LI_ISOLATED when no neuron has a layer, LI_INPUT as soon
  /// as an input neuron is met, LI_OUTPUT only when every neuron with a layer
  /// is an output neuron; unassigned and isolated neurons are left out.
  static LayerIndex FirstLayerOf(const std::vector<CNeuron *> &neurons);
  /// The sources of the input links of \p neurons, each once, in the order
  /// met; links of a neuron to itself and links without a source left out.
  static std::vector<CNeuron *> CollectPredecessors(const std::vector<CNeuron *> &neurons);
  /// Whether a neuron of \p sources that has output links reaches \p neuron
  /// backwards over input links (a path of at least one link).
  static bool IsReachableFrom(const CNeuron *neuron, const std::vector<CNeuron *> &sources);

  //===--------------------------------------------------------------------===//
  // Think step (ThinkStep.cpp)
  //===--------------------------------------------------------------------===//

  /// Computes the whole net once: WebLink step signals, then every layer
  /// (input, context, hidden 0.., output with winner tracking, isolated)
  /// with its activations, SOFTMAX normalisation and outputs, then the
  /// WebLink values. Runs each pass on the think pool while its workers run
  /// (and the layer's thread count allows), else in the calling thread.
  /// \p collected, when given, receives every neuron whose activation
  /// changed and every neuron whose output changed, the winner, and (when
  /// link transport is shown) the links still carrying a value. With
  /// \p flush every WebLink client sends what is pending. Returns false,
  /// doing nothing, while the structure is invalid.
  bool ThinkStep(CGraphObjList *collected, bool flush);

  /// Runs \p count think steps, one per pattern, as blocks of patterns
  /// where the compiled plan allows it (CFastLayerPlan::CanRunBlocks):
  /// before step p, \p apply(p) sets activations of input-layer neurons and
  /// nothing else; after it, \p read(p) (may be empty) may read the output
  /// layer's activations and outputs and the winner. The results are bit
  /// for bit those of the steps. Link states are left deferred during the
  /// run and synced to the net's deferral at its end. Returns false, doing
  /// nothing, where the net does not allow blocks.
  ///
  /// \p applyBlock (may be empty) may hand the input values of the patterns
  /// start .. start + n - 1 of a block over at once, through \p inputs; the
  /// input layer then runs over the block one neuron at a time. Where it
  /// returns false having handed nothing over (or the layer cannot run so),
  /// \p apply runs pattern by pattern. \p prepared, when given, is what
  /// PrepareBlockPlan returned just before (it is not prepared again).
  ///
  /// On the think pool of this net, with several threads and blocks, whole
  /// blocks may run side by side, one thread each
  /// (CFastLayerPlan::BeginApart): \p applyBlock is then called for a block
  /// while earlier blocks still run or wait to be read, always on the
  /// calling thread and in block order, as are \p apply and \p read.
  using FApplyBlock = std::function<bool(size_t start, size_t n, CBlockInputs &inputs)>;
  bool ThinkInBlocks(size_t count, const std::function<void(size_t)> &apply,
                     const std::function<void(size_t)> &read,
                     const FApplyBlock &applyBlock = {}, CFastLayerPlan *prepared = nullptr);
  /// The compiled plan, ready for the next steps, when they may run in
  /// pattern blocks (see ThinkInBlocks); else null.
  CFastLayerPlan *PrepareBlockPlan();

  /// The think pool's work on one neuron (\p kind: EThinkPassKind). Appends
  /// to \p collected and updates the winner under the net lock. Returns 0,
  /// the continue value.
  int64_t ProcessObject(CObject *element, CGraphObjList *collected, int64_t kind) override;

  /// Sets every neuron's activation (through SetActivation), output,
  /// recovery countdown and net input to 0 and clears every link's delay
  /// line. No activation stays marked as set from outside, so the next step
  /// computes every neuron (context neurons too) as in a new net.
  void ResetActivations();

  /// Rebuilds the published list (ascending ID) and the external list
  /// (ascending remote ID) and turns their WebLink roles on; nothing while
  /// the WebLink service is stopped.
  void BuildWeblinkLists();
  /// Whether no published or external neuron waits for a WebLink transfer.
  bool IsWeblinkIdle();
  /// Sets the WebLink idle event when one is installed and the net is idle.
  void SignalWeblinkIdle();
  /// Resets the WebLink state of every published and external neuron: the
  /// client contexts of their publishers and the error sums they hold (an
  /// external neuron also its error term).
  void ResetExternalNeurons();
  /// Gives the winner the name \p text and takes it from every other output
  /// neuron that has it.
  void SetWinnerName(const std::string &text);

  const std::vector<CNeuron *> &GetPublishedList() const { return m_publishedList; }
  const std::vector<CNeuron *> &GetExternalList() const { return m_externalList; }

  /// The output neuron with the highest activation in the last step, or null.
  CNeuron *GetWinner() const { return m_winner; }
  /// Forgets the winner of the last step (its mark disappears until the
  /// next think step finds one); used after the elements were edited.
  void ForgetWinner() { m_winner = nullptr; }
  /// The highest output-layer activation of the last layer pass.
  double GetMaxActivation() const { return m_maxActivation; }
  /// Think steps run since the net was emptied.
  uint64_t GetThinkStepCount() const { return m_thinkStepCount.load(std::memory_order_relaxed); }
  // --- Run counters (teach and think runs) ---
  /// Sets the think-step counter to 0 (a continuous run counts from there).
  void ResetThinkStepCount() { m_thinkStepCount.store(0, std::memory_order_relaxed); }
  // --- end of run counters ---

  // --- Fast think path (FastLayerPlan.cpp, ThinkStep.cpp) ---
  /// Whether think steps run the net's plain parts through a compiled plan
  /// (core/FastLayerPlan.h); on by default. The results are the same either
  /// way; switching off drops the plan (after writing deferred link states).
  void SetFastThinkEnabled(bool enabled);
  bool IsFastThinkEnabled() const { return m_fastThinkEnabled; }
  /// Deferred link states (core/FastLayerPlan.h): FD_ALL leaves the links
  /// between plain neurons untransported during think steps (pure inference
  /// runs), FD_WALKED only those that the teachers' backward walk reads
  /// through the plan (teach runs); SyncLinkStates (or deferring less) writes
  /// what they would hold. While deferred, nothing may read or change those
  /// links' current, previous or activity values.
  void SetLinkStateDeferral(EFastDeferral deferral);
  EFastDeferral GetLinkStateDeferral() const { return m_linkStateDeferral; }
  /// Writes deferred link states, and the weights and accumulators that a
  /// backward walk through the plan keeps, into the links. Everything that
  /// reads links during a run (views, copies, records, batch application)
  /// calls it first.
  void SyncLinkStates();
  /// Writes only the weights and accumulators that a backward walk through
  /// the plan keeps into the links (what batch application and averaging
  /// read); the deferred transports stay deferred.
  void SyncTeachState();
  /// SyncTeachState, and frees what the plan keeps of the teachers' values
  /// meanwhile (at the end of a teach run or step: the links hold them).
  void ReleaseTeachState();
  /// Syncs and forgets the plan's backward walks, so that they are built
  /// again from the links' current lock and direction flags (at the start of
  /// a teach run).
  void ResetFastWalks();
  /// The compiled plan of the last step, or null.
  const CFastLayerPlan *GetFastPlan() const { return m_fastPlan.get(); }
  CFastLayerPlan *GetFastPlan() { return m_fastPlan.get(); }
  // --- end of fast think path ---

  /// Installs (or with null removes) the event the waiting thread wants set
  /// when the net's WebLink transfers are done. Not owned.
  void SetWeblinkIdleEvent(CEvent *event) { m_weblinkIdleEvent.store(event); }

  //===--------------------------------------------------------------------===//
  // Values
  //===--------------------------------------------------------------------===//

  /// Stores the net error under the net lock.
  void SetNetError(double value);
  /// Stores the training error under the net lock.
  void SetTrainError(double value);
  /// The net error (-1.0 while not computed), read under the net lock.
  double GetNetError();
  /// The training error (-1.0 while not computed), read under the net lock.
  double GetTrainError();

  /// Sets or clears the randomisation request (a sub-net never has one).
  virtual void SetRandomizeRequest(bool request);
  bool IsRandomizeRequested() const { return m_randomizeRequest; }

  /// A random perturbation of \p value for the shotgun command, from the
  /// process-wide shotgun settings (0 for an unknown type or distribution).
  double CalcShotgunDelta(double value) const;

  /// The net lock.
  CCriticalSection &GetLock() { return m_lock; }

  /// The net's analyser (its figures are recounted at the end of every
  /// structure analysis and cleared by every structure reset).
  CNetAnalyser &GetAnalyser() { return m_analyser; }

  //===--------------------------------------------------------------------===//
  // Sub-net hooks (CSubNet overrides them)
  //===--------------------------------------------------------------------===//

  /// The relation a sub-net belongs to; null for a net.
  virtual CRelation *GetRelation() const { return nullptr; }
  /// Whether this is a sub-net.
  virtual bool IsSubNet() const { return false; }
  /// Adds neurons to a sub-net; nothing for a net.
  virtual void AddNeurons(const std::vector<CNeuron *> &neurons) { (void)neurons; }
  /// Fill a sub-net's own input and output lists; nothing for a net.
  virtual void BuildInputList() {}
  virtual void BuildOutputList() {}

  //===--------------------------------------------------------------------===//
  // Archive (NeuronNetRecord.cpp)
  //===--------------------------------------------------------------------===//

  /// Writes the net record (file version 23) or reads the record of file
  /// versions 1 to 23 (the version is that of the last neuron or link read).
  /// Loading replaces the process-wide randomisation settings, resolves the
  /// references and restores or rebuilds the layers when the record says the
  /// structure was valid. Throws CArchiveException for a damaged or short
  /// record; the net then keeps what was read (the caller empties it).
  void Serialize(CArchive &ar) override;
  /// Reads the record from the loading archive \p ar as Serialize does,
  /// telling \p progress how far building the net from it has come (kSteps
  /// once it is built, unless reading throws).
  void Load(CArchive &ar, CBuildProgress &progress);

  //===--------------------------------------------------------------------===//
  // Plain fields
  //===--------------------------------------------------------------------===//

  /// Display flag bits.
  static constexpr int32_t kShowLinks = 2;
  static constexpr int32_t kShowLinkTransport = 4;

  /// The net's name and comment.
  std::string m_name;
  std::string m_comment;
  /// kShowLinks, kShowLinkTransport.
  int32_t m_displayFlags = 0;
  /// The teachers' per-element state belongs to the current weights.
  bool m_teacherStateValid = false;
  /// Sums of the pattern errors over the net-error lesson and the training
  /// lesson, and the numbers of patterns summed (filled by training).
  double m_netErrorSum = 0.0;
  double m_trainErrorSum = 0.0;
  int32_t m_netErrorCount = 0;
  int32_t m_trainErrorCount = 0;
  /// The lesson the net is synchronised with (not owned); null for none.
  CLesson *m_activeLesson = nullptr;
  /// The embedded teach work record.
  CTeachInfo m_teachInfo;

  // --- Teach preparation (training) ---
  /// A teacher has run UpdateLayerActiveFlags and UpdateLayerLockFlags for
  /// the present structure and locks; cleared when the structure is reset
  /// (and by whoever changes a lock flag).
  bool m_teachPrepared = false;
  // --- end teach preparation ---

  /// Element walk state of the canvas operations: stage, end flag and the
  /// index of the next element.
  uint8_t m_walkStage = 1;
  bool m_walkEnded = true;
  size_t m_walkPosition = 0;

protected:
  /// ResetStructure without the active lesson: marks the structure invalid,
  /// clears the flags, empties the layer lists and the WebLink lists, clears
  /// the layer indices (\p clearIndices), sets the errors to -1.0, drops the
  /// layer properties and, with \p randomizeRequest, requests randomisation
  /// and invalidates the teacher state.
  void ResetNetStructure(bool randomizeRequest, bool clearIndices);
  /// Empties every layer list (a sub-net's own input and output lists
  /// included), the work list and the WebLink lists and deletes the hidden
  /// layers; leaves the flags alone.
  void ClearLayerLists();
  /// Calls \p fn (CNeuronLayer &) for every layer list: the input and output
  /// layers, the context list, the loop-back sources, the isolated list, the
  /// hidden layers and, where GetInputLayer and GetOutputLayer hand out
  /// lists of their own (a sub-net), those too. Every step that refreshes,
  /// counts or empties the layer lists goes through it, so that the lists
  /// the teachers get are never left behind.
  template <class Fn> void ForEachLayerList(Fn fn);
  /// Files \p neuron into hidden layer \p index, creating missing layers.
  void AddToHiddenLayer(CNeuron *neuron, LayerIndex index);
  /// Registers the net in every neuron (home net and member nets).
  void RegisterInNeurons();
  /// Takes the net out of the member nets of every neuron it lists.
  void UnregisterFromNeurons();
  /// Sets the final loop-back flags and count; appends the links whose flag
  /// changed from the provisional value to \p collected.
  void SetFinalLoopBackFlags(CGraphObjList *collected, const std::vector<uint8_t> *provisional);
  /// Step 8 of the analysis: loop-back sources, layer properties, SOFTMAX
  /// flags, passive and lock flags, snapshots and thread counts.
  void FinishLayers();

  /// Gives the net a new element stamp (GetElementStamp).
  void NoteElementChange();

  // Element lists (owned when m_ownsElements).
  std::vector<CNeuron *> m_neurons;
  std::vector<CLink *> m_links;
  std::vector<CSharedWeight *> m_sharedWeights;
  std::vector<CGroup *> m_groups;
  int32_t m_highestID = 0;
  bool m_ownsElements = true;
  uint64_t m_elementStamp = 0;

  // Layers.
  CNeuronLayer m_inputLayer;
  std::vector<std::unique_ptr<CNeuronLayer>> m_hiddenLayers;
  CNeuronLayer m_outputLayer;
  CNeuronLayer m_contextList;
  CNeuronLayer m_loopBackSources;
  CNeuronLayer m_isolatedList;
  /// Neurons not yet placed by the layer assignment.
  std::vector<CNeuron *> m_workList;
  std::vector<CLayerProp> m_layerProps;
  bool m_structureValid = false;
  bool m_layerPropsValid = false;
  NetStructureFlags m_structureFlags = 0;
  int32_t m_loopBackLinkCount = 0;

  // WebLink.
  std::vector<CNeuron *> m_publishedList;
  std::vector<CNeuron *> m_externalList;
  std::atomic<CEvent *> m_weblinkIdleEvent{nullptr};

  // Think state.
  CNeuron *m_winner = nullptr;
  double m_maxActivation = kLowestActivation;
  /// Atomic: the step pane reads it on the GUI thread while the think thread
  /// counts.
  std::atomic<uint64_t> m_thinkStepCount{0};

  // Values.
  double m_netError = -1.0;
  double m_trainError = -1.0;
  bool m_randomizeRequest = true;
  CCriticalSection m_lock;

  // Figures of the net, owned for the net's whole life.
  CNetAnalyser m_analyser{*this};

private:
  /// Runs one think pass of \p kind over \p layer.
  void RunPass(CNeuronLayer &layer, CGraphObjList *collected, EThinkPassKind kind);
  /// Runs the layer pass (activations, SOFTMAX, outputs) over \p layer,
  /// through \p plan when it compiled the layer.
  void RunLayer(CNeuronLayer &layer, CGraphObjList *collected, bool outputLayer,
                CFastLayerPlan *plan);

  // --- Fast think path (ThinkStep.cpp) ---
  /// The plan for the next step: built when missing, rebuilt when the net
  /// no longer matches it; null while fast think is off.
  CFastLayerPlan *PrepareFastPlan();
  /// Drops the plan; with \p sync its deferred link states are written
  /// first (the links must still exist).
  void DropFastPlan(bool sync);
  std::unique_ptr<CFastLayerPlan> m_fastPlan;
  bool m_fastThinkEnabled = true;
  /// The net is a copy that shares another net's links (CopySharingLinks).
  bool m_sharesLinks = false;
  /// The layer lists a plan compiles, in the think step's order.
  std::vector<CNeuronLayer *> GetPlanLists();
  EFastDeferral m_linkStateDeferral{};
  /// The think pool runs pattern blocks apart for this net: a layer run in
  /// between (a block in order) uses the calling thread only.
  bool m_poolBusy = false;
  /// One ThinkInBlocks (ThinkStep.cpp).
  friend struct SThinkBlockRun;
  // --- end of fast think path ---
  /// Deletes every element (when owned) and empties the element lists.
  void DeleteElements();
  /// Resets everything DeleteContents and CopyFrom reset after the elements.
  void ResetAfterEmptying();
  /// RestoreElements for a batch sorted by kind.
  void RestoreBatch(std::span<CNeuron *const> neurons,
                    std::span<CSharedWeight *const> sharedWeights, std::span<CLink *const> links,
                    std::span<CGroup *const> groups);

  // Analysis phases (NetAnalysis.cpp).
  NetStructureFlags AssignLayers(CGraphObjList *collected, bool leaveOutUnlinked);
  size_t HiddenLayerSweep();
  bool BreakCycle();
  size_t ContextSweep();
  NetStructureFlags FindDuplicateNames(CNeuronLayer &layer, CGraphObjList *collected);
  NetStructureFlags RelocateContextNeurons(CGraphObjList *collected);
  void FillLoopBackSources();
  /// Whether every stored hidden layer index of the neurons is one that an
  /// analysis of this net could have given (below the neuron count).
  bool AreStoredLayerIndicesPlausible() const;
};

/// The layer of \p neuron in the processing order: -3 for an input neuron,
/// -1 for an output neuron, else its stored layer index.
LayerIndex ProcessingLayer(const CNeuron *neuron);
