//===- FastLayerPlan.h - Compiled layers for the think step ------*- C++ -*-===//
//
// CFastLayerPlan compiles the plain parts of an analysed net into contiguous
// per-layer arrays so that the think step walks arrays instead of link
// objects. A neuron is plain on its input side when it has no WebLink role,
// sums its inputs (IF_SUM), is not MIN EUCLID DIST, and every input link has
// length 1, no shared weight and a source neuron. Such a link delivers its
// source's output of the latest transport, so the plan reads the sources'
// outputs directly. A neuron is plain on its output side when it is not
// external, launches no program and has no firing band (its lower fire
// threshold is not below the upper one, so firing draws no random number).
// Everything else goes through the neuron's own CalcActivation/CalcOutput.
//
// Plain neurons whose inputs come from the same sources in the same order
// form dense blocks; their weights are stored in tiles of 32 target neurons,
// one row of 32 weights per source, and summed 32 neurons at a time, each
// lane in link order, so every sum is bit for bit the one CalcInput computes.
// Other plain neurons keep a row of weights and pointers to their sources'
// outputs.
//
// Weights are copies. The plan refreshes them whenever a link was changed
// (see core/LinkWatch.h): its weight, its length or delay line, the whole
// link, or its shared-weight binding, which changes only through
// CSharedWeight::AddSharer and CGraphObj::UnshareValue. A link bound to a
// shared weight is no longer plain, so the plan is then built again.
// Neuron settings are checked before every step; a plan whose neurons no
// longer qualify as compiled is dropped and rebuilt.
//
// Deferred link states: with SetDeferral(FD_ALL), links between plain
// neurons are not transported at all; the plan keeps each source's recent
// outputs and writes the links' current, previous and activity values on
// Sync. With FD_WALKED only the links of the sources that the backward walk
// reads through the plan are deferred (what the teachers' own walk reads is
// transported as usual). While deferred, nobody may read or change those
// links' transport state.
//
// Backward walk: the gradient teachers walk a layer list through the plan
// when every outgoing link of its neurons is a dense link of one block, in
// the block's target order, unlocked, not backward and not input-blocked
// (FindBackward). The walk keeps the changes in the plan: the accumulators
// and, for online rules, the weights of the walked links live in the plan's
// arrays until Sync writes them into the links. A batch teacher's step of
// the walked links (StepWalkedLinks) keeps their weights, RPROP values and
// last changes there too. Until then nobody may read or change those links'
// weights, accumulators or teach values; a weight refresh leaves them alone.
// Lock and backward flags are read when the walks are built (ResetBackward
// builds them again).
//
// Pattern blocks: where the whole net is compiled and keeps nothing from one
// step to the next in its links (no delays above 1, no loop-backs, every
// link between plain neurons, every input neuron in the input layer),
// consecutive think steps over different patterns can run as one block
// (CanRunBlocks): the input layer runs pattern by pattern as in a step, or,
// where the caller hands the block's pattern values over at once
// (BeginBlockInputs), one neuron at a time over the block, and its outputs
// are kept per pattern; every later layer then reads each weight tile once
// for all patterns of the block (core/FastBlockKernels.h, in the widest
// vectors the processor has), every sum still adding in link order, and
// computes its neurons over the block one neuron at a time, patterns in
// order (a SOFTMAX layer, which normalises each pattern before the outputs,
// pattern by pattern), so every neuron goes through exactly the sequence of
// states that the steps give it. The pool shares out the tiles (targets) of
// a layer, never patterns: a thread computes its tiles' sums and then their
// neurons over the block, so a layer is one hand-over; the input layer's
// neurons are another. The backward walk over a block shares out rows (a
// row's thread also finishes its neuron's error terms) or, for a list of
// input neurons, tiles. Runs over a block take every thread of the pool,
// as many as their work allows, in balanced runs of small pieces (units,
// groups of neurons, rows or tiles; see
// CMultiThreadedObListProcessor::ProcessBalanced): each thread begins with
// the pieces it had in the last run, and a thread the system runs late or
// slowly leaves what it has not begun to the others. Where a piece is done
// does not change what it computes.
//
// Pattern blocks apart: where, besides, no neuron after the input layer keeps
// part of its activation (sustain 0), no recovery outlasts a pattern, no
// layer normalises (SOFTMAX) and every input neuron is given its values, a
// neuron's pattern follows from that pattern's values alone, save where the
// activation before is infinite: what a neuron keeps of it is 0 times it,
// +0 or -0 after a finite one, which changes a result only where that is 0,
// and the flush of tiny activations makes every 0 +0; after an infinite one
// it is NaN. Whole blocks then run side by side, each through every layer by
// one thread and into buffers of its own (BeginApart, RunApart). Handing the
// blocks out in order, the caller checks each block against what the block
// before really left (IsApartExact) and runs a block that depends on it
// again, in order; the neurons take the states of the last block handed out
// when the run ends (SettleApart).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/FastBackwardKernels.h"
#include "core/GraphObj.h"
#include "core/Link.h"
#include "core/ObListThreadSafeRead.h"
#include "core/OrderedPipeline.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CLink;
class CNeuron;
class CNeuronLayer;
class CNeuronList;
class CNeuronNet;

/// Which links a plan leaves untransported (see the file comment).
enum EFastDeferral : uint8_t {
  FD_NONE,   ///< every link is transported
  FD_WALKED, ///< the links the backward walk reads through the plan
  FD_ALL,    ///< every link between plain neurons
};

/// The pass kinds of CNeuronNet::ProcessObject that run a chunk of a plan.
enum EFastPassKind : int64_t {
  FPK_ACTIVATIONS = 16, ///< sums and activations of a chunk of units
  FPK_OUTPUTS = 17,     ///< outputs of a range of neurons
  FPK_BACKWARD = 18,    ///< a share of the rows of a backward walk
  FPK_BLOCK_SUMS = 19,  ///< sums of a chunk of units over a pattern block
  FPK_BLOCK_ROWS = 20,  ///< a share of the rows of a backward walk over a block
  FPK_BLOCK_NEURONS = 21, ///< a range of neurons over a pattern block
  FPK_BLOCK_UNITS = 22,   ///< sums of a chunk of units and their neurons over a block
  FPK_BLOCK_TILES = 23,   ///< a share of the tiles of a backward walk over a block
  FPK_STEP_LINKS = 24,    ///< a share of the rows of a walk's batch step
  FPK_PIPELINE = COrderedPipeline::kPassKind, ///< a share of an ordered pipeline
  FPK_WALK_ERRORS = 26,   ///< the targets' error terms of a range of walked blocks
  FPK_SYNC_LINKS = 27,    ///< the deferred transports of a range of sources
};

/// Whether \p kind is one of EFastPassKind.
inline bool IsFastPassKind(int64_t kind) {
  return kind >= FPK_ACTIVATIONS && kind <= FPK_SYNC_LINKS;
}

/// Neighbouring walked links of one source (a row's links into one tile)
/// whose teach state the plan keeps: element i of each array belongs to
/// link i. See CFastLayerPlan::StepWalkedLinks.
struct SWalkedLinks {
  double *weights;      ///< the weights
  double *deltaSums;    ///< the batch accumulators
  double *gradients;    ///< the RPROP previous gradients
  double *updates;      ///< the RPROP update values
  double *lastDeltas;   ///< the last weight changes
  double *prevDeltas;   ///< the changes before them
  size_t count;
};

/// One walked link kept by the plan, with the operations of CLink that the
/// batch steps of the teachers use (a walked link is unlocked and has no
/// shared weight).
class CPlanLink {
public:
  CPlanLink(const SWalkedLinks &links, size_t i) : m_links(links), m_i(i) {}
  static constexpr bool m_locked = false;
  double GetValue() const { return m_links.weights[m_i]; }
  double GetEffectiveWeight() const { return m_links.weights[m_i]; }
  /// As CLink::SetValue: limited to the float range.
  void SetValue(double value) { m_links.weights[m_i] = LimitLinkWeight(value); }
  void ChangeWeight(double delta) { ChangeWeightOf(*this, delta); }
  double GetWeightDeltaSum() const { return m_links.deltaSums[m_i]; }
  void SetWeightDeltaSum(double value) { m_links.deltaSums[m_i] = value; }
  double GetRpropGradient() const { return m_links.gradients[m_i]; }
  void SetRpropGradient(double value) { m_links.gradients[m_i] = value; }
  double GetRpropUpdate() const { return m_links.updates[m_i]; }
  void SetRpropUpdate(double value) { m_links.updates[m_i] = value; }
  double GetLastWeightDelta() const { return m_links.lastDeltas[m_i]; }
  void SetLastWeightDelta(double value) { m_links.lastDeltas[m_i] = value; }
  double GetPrevWeightDelta() const { return m_links.prevDeltas[m_i]; }
  void SetPrevWeightDelta(double value) { m_links.prevDeltas[m_i] = value; }

private:
  const SWalkedLinks &m_links;
  size_t m_i;
};

/// One net compiled for the think step (see the file comment).
class CFastLayerPlan {
public:
  /// Compiles the layer lists \p lists of an analysed net, given in the
  /// think step's processing order. Reads every link once.
  explicit CFastLayerPlan(const std::vector<CNeuronLayer *> &lists);
  ~CFastLayerPlan();

  //--- Copies of the net that share its links --------------------------------
  //
  // Lesson-parallel teaching teaches copies of one net side by side. Where
  // the plan holds everything a teach pass reads and changes of every link
  // (IsSelfContained), a copy needs no links of its own: its neurons are
  // copies, each listing the original's links, and its plan is a copy of
  // the original's that reads the copies' outputs and keeps its own weights
  // and accumulators (CopyForLinkSharingNet). Such a plan never reads or
  // writes a link after it was made: it transports nothing (every link is
  // deferred for good), takes no weight from the links and writes none
  // back, and starts its accumulators and the batch steps' records at 0, as
  // the links of a fresh copy hold them after a teacher's reset.

  /// Whether the plan holds everything of the net's \p links links that a
  /// teach pass through it reads and changes: every neuron compiled on both
  /// sides, no loop-back read, no link that FD_ALL still transports, and,
  /// with the backward walks built for \p net, every link walked. Builds the
  /// walks when they are not built.
  bool IsSelfContained(const CNeuronNet &net, size_t links);
  /// A plan of this self-contained plan's net for a net copy whose layer
  /// lists are \p lists (in this plan's order) and whose neurons are
  /// \p copyOf of this plan's neurons, sharing the links of this plan's net
  /// (see above): the layout and the walks of this plan, its weights, no
  /// teach state. Null where a neuron or list has no copy.
  std::unique_ptr<CFastLayerPlan>
  CopyForLinkSharingNet(const std::vector<CNeuronLayer *> &lists,
                        const std::function<CNeuron *(const CNeuron *)> &copyOf) const;
  /// Whether the plan belongs to a copy that shares another net's links.
  bool SharesLinks() const { return m_sharesLinks; }
  CFastLayerPlan(const CFastLayerPlan &) = delete;
  CFastLayerPlan &operator=(const CFastLayerPlan &) = delete;

  /// Readies the plan for the next step: refreshes the weights when a link
  /// changed. \returns false when the plan no longer matches the net (a
  /// neuron's settings or a compiled link changed); the caller syncs and
  /// drops it.
  bool Prepare();
  /// Whether the plan's reads of source outputs equal the links' current
  /// values (true after one step of the general path).
  bool IsPrimed() const { return m_primed; }
  /// Marks the plan primed (the caller ran a general step).
  void SetPrimed() { m_primed = true; }

  /// The compiled layer for \p list, or null.
  struct SLayer;
  struct SBackward;
  SLayer *FindLayer(const CNeuronLayer &list);

  /// Pass 1 of \p layer: every neuron's activation, collecting changed
  /// neurons in list order into \p collected (may be null) and, with
  /// \p winner set, tracking the winner as the serial pass does. \p pool
  /// runs are used with \p threads > 1.
  void RunActivations(SLayer &layer, CGraphObjList *collected, bool trackWinner,
                      double &maxActivation, CNeuron *&winner, int threads);
  /// Pass 2 of \p layer: every neuron's output.
  void RunOutputs(SLayer &layer, CGraphObjList *collected, int threads);
  /// Both passes of \p layer, one neuron after the other, when its neurons
  /// are input neurons without input links, whose pass 1 reads nothing that
  /// another neuron's pass 2 writes: the results of RunActivations and then
  /// RunOutputs on one thread, with nothing collected and no winner. Each
  /// neuron is then fetched once per step. \returns false (nothing run)
  /// for any other layer.
  bool RunInputPasses(SLayer &layer);

  /// Runs one chunk (the pool's element) of kind \p kind.
  static void ProcessChunk(CObject *chunk, int64_t kind);

  /// Sets which links are left untransported; deferring fewer syncs first
  /// (Sync on \p threads threads). A plan that shares another net's links
  /// stays at FD_ALL.
  void SetDeferral(EFastDeferral deferral, int threads = 1);
  EFastDeferral GetDeferral() const { return m_deferral; }
  /// Writes the deferred transports, and the weights and accumulators the
  /// backward walk keeps, into the links. With \p threads > 1 the
  /// transports are shared out by source neuron on the think pool, which
  /// must then be running for the plan's net. A plan that shares another
  /// net's links writes nothing and keeps its values.
  void Sync(int threads = 1);
  /// Writes only the weights and accumulators the backward walk keeps into
  /// the links (nothing where the plan shares another net's links).
  void SyncTeachState();
  /// SyncTeachState, then frees the arrays in which the plan keeps the
  /// walked links' accumulators, RPROP values and last changes (five doubles
  /// a link) while a teacher works through it: the end of a teach run gives
  /// their memory back, and the next walk or step takes the values from the
  /// links again.
  void ReleaseTeachState();
  /// The bytes of the arrays that ReleaseTeachState frees.
  size_t GetTeachStateBytes() const;
  /// Forgets the deferred transports (every delay line was just cleared).
  void ForgetDeferred();

  //--- Pattern blocks ---------------------------------------------------------

  /// The most patterns of one block.
  static constexpr size_t kBlockPatterns = 32;
  /// Whether think steps may run in pattern blocks (see the file comment).
  /// Call after Prepare.
  bool CanRunBlocks();
  /// Starts a block of \p patterns (1 .. kBlockPatterns) steps.
  void BeginBlock(size_t patterns);
  /// Keeps what the neurons of \p layer (the input layer, just computed for
  /// pattern \p pattern by a step's layer pass) hold for the block.
  void StoreBlockPattern(SLayer &layer, size_t pattern);
  /// Readies the input layer \p layer (of list \p list) to take the block's
  /// pattern values from the caller (GetBlockInputs) and run over the block
  /// neuron by neuron (RunBlockInputs). \returns false where it cannot: a
  /// neuron with inputs or a WebLink role, or a SOFTMAX layer.
  bool BeginBlockInputs(SLayer &layer, const CNeuronLayer &list);
  /// Where the pattern values of \p neuron go for the block (pattern p at
  /// [p]); each is later applied as a lesson applies a pattern
  /// (CNeuron::SetActivation of the normalised value). Null when the
  /// neuron is not in the layer. Neurons not asked for keep their
  /// activations, as a lesson without their column leaves them.
  double *GetBlockInputs(SLayer &layer, const CNeuron &neuron);
  /// Where the block's pattern values go pattern by pattern instead:
  /// pattern p's value of column c at [p * columns.size() + c], to be
  /// applied to the neuron \p columns[c] as GetBlockInputs' values are (a
  /// neuron of several columns takes the last). Null when a column's neuron
  /// is not in the layer. The values are read by the neurons' pass over the
  /// block (shared out on the pool), so the caller copies rows only.
  double *GetBlockInputRows(SLayer &layer, const std::vector<CNeuron *> &columns);
  /// Computes the input layer readied by BeginBlockInputs for every pattern
  /// of the block, one neuron at a time (each neuron goes through the states
  /// that applying the patterns and stepping give it); the pool shares out
  /// neurons with \p threads > 1. Ends with the block's last pattern.
  void RunBlockInputs(SLayer &layer, int threads);
  /// Computes \p layer (a layer after the input layer, whose list is
  /// \p list) for every pattern of the block; with \p trackWinner the
  /// winner of each pattern is kept (GetBlockWinner). The neurons end with
  /// the block's last pattern. Sums, and but for a SOFTMAX layer the
  /// neurons' passes over the block, are shared out on the pool with
  /// \p threads > 1.
  void RunBlockLayer(SLayer &layer, CNeuronLayer &list, bool trackWinner, int threads);
  /// Puts the activations and outputs of pattern \p pattern of the block
  /// back into the neurons of \p layer.
  void LoadBlockPattern(SLayer &layer, size_t pattern);
  /// The winner of pattern \p pattern of the block (null: no neuron beat
  /// the lowest activation, the winner stays).
  CNeuron *GetBlockWinner(size_t pattern) const;
  /// Pattern blocks begun since the plan was built.
  uint64_t GetBlockCount() const { return m_blockCount; }
  /// Of the pattern blocks since the plan was built, those that one pool
  /// thread ran through the whole net by itself, side by side with other
  /// blocks (see CNeuronNet::ThinkInBlocks).
  uint64_t GetBlocksRunApart() const { return m_blocksApart; }
  /// Of those, the blocks whose first pattern turned out to depend on what
  /// the block before left in the neurons, which were run again after it.
  uint64_t GetBlocksRunAgain() const { return m_blocksAgain; }
  /// Puts the activation, net input and output of pattern \p pattern of the
  /// block back into neuron \p i of \p layer.
  void LoadBlockNeuron(SLayer &layer, size_t i, size_t pattern);
  /// Patterns of the block between one pattern's values of a neuron and
  /// the next in the per-neuron arrays (GetBlockErrors).
  size_t GetBlockStride() const { return m_blockStride; }
  /// The error terms of the neurons of \p layer per pattern of the block
  /// (neuron i, pattern p at i * GetBlockStride() + p), which the backward
  /// block walk reads for the walk's targets.
  double *GetBlockErrors(SLayer &layer);
  /// Keeps the error terms that the neurons of \p layer hold as those of
  /// pattern \p pattern of the block.
  void StoreBlockErrors(SLayer &layer, size_t pattern);
  /// How many pattern blocks one run over many patterns keeps for the
  /// backward walk (KeepBlocks) on \p threads threads: up to eight per
  /// thread, as long as they take less than about 64 MB; 1 (none kept) where
  /// not even one per thread fits.
  size_t GetKeptBlockCount(int threads) const;
  /// Makes the next run of CNeuronNet::ThinkInBlocks, over \p patterns
  /// patterns (at most GetKeptBlockCount blocks), keep every block's values
  /// for WalkBackwardBlock instead of the last block's only: StoreBlockErrors
  /// and WalkBackwardBlock then count patterns from the run's first, and
  /// each walk goes through the run's blocks in order. Ends with
  /// EndKeptBlocks.
  void KeepBlocks(size_t patterns);
  void EndKeptBlocks();
  /// While KeepBlocks is in force: keeps the values of the plan's own block
  /// as those of block \p block of the run (the blocks run apart keep
  /// theirs by themselves).
  void KeepOwnBlock(size_t block);
  /// The compiled layer of \p walk's list.
  SLayer &GetBackwardLayer(const SBackward &walk);
  /// WalkBackward for the patterns \p patterns (ascending) of the block (of
  /// the kept blocks in their order, see KeepBlocks):
  /// every walked link adds the patterns' changes in pattern order, and each
  /// neuron's sum of weight x target error term for pattern p is taken (in
  /// target order; 0 for a neuron without links), the targets' error terms
  /// coming from GetBlockErrors. Then every neuron of the list that takes an
  /// error term (not excluded, not an input neuron) gets, for each pattern
  /// p in order, d = its activation derivative in its state of p times its
  /// sum: d goes to GetBlockErrors (0 for the patterns not taken), it
  /// becomes the neuron's error term, and an unlocked neuron's threshold
  /// accumulator changes by the rule (BR_SUBTRACT_GRADIENT: acc = acc - d,
  /// BR_ADD_SCALED_GRADIENT: acc = acc - lr * d); the neuron ends in its
  /// state of the block's last pattern. Every other neuron that has input
  /// links keeps its error term for every pattern in GetBlockErrors. Only
  /// for rules that leave the weights alone (not BR_STEP_WEIGHT). Rows or,
  /// for a list of input neurons, tiles are shared out on the think pool
  /// with \p threads > 1.
  void WalkBackwardBlock(SBackward &walk, EBackwardRule rule, double lr,
                         const std::vector<uint32_t> &patterns, int threads);

  //--- Pattern blocks apart ---------------------------------------------------

  struct SApartSlot;
  struct SApartEnd;
  struct SBlockValues;
  /// A slot number that names no slot.
  static constexpr size_t kNoSlot = ~size_t(0);
  /// Readies \p slots slots for pattern blocks that threads run side by
  /// side, each block through every layer by one thread (RunApart), with
  /// \p input the input layer and \p output the layer whose winners count.
  /// \returns false where blocks cannot run so: a layer with SOFTMAX
  /// neurons, an input layer that cannot take its values over a block
  /// (BeginBlockInputs), a neuron whose recovery can outlast a pattern
  /// (recovery time other than 0 or 1), a neuron after the input layer that
  /// keeps part of its activation (sustain not 0), or a transported link.
  /// Under those conditions a neuron's pattern follows from the pattern's
  /// values alone, save after an infinite activation (see IsApartExact).
  /// Call after
  /// CanRunBlocks; the neurons' settings must not change until EndApart.
  bool BeginApart(SLayer &input, SLayer &output, size_t slots);
  /// Readies slot \p slot for a block of \p patterns (1 .. kBlockPatterns)
  /// patterns, whose input values are handed over next.
  void BeginApartBlock(size_t slot, size_t patterns);
  /// Where the values of \p neuron go for the block of slot \p slot (see
  /// GetBlockInputs).
  double *GetApartInputs(size_t slot, const CNeuron &neuron);
  /// Where the values go pattern by pattern (see GetBlockInputRows). The
  /// columns may change only for the first block of a run apart.
  double *GetApartInputRows(size_t slot, const std::vector<CNeuron *> &columns);
  /// Runs the block of slot \p slot through every layer into the slot,
  /// starting from the states a finite activation before leaves: on any
  /// thread, side by side with other slots. Does nothing unless every input
  /// neuron was given its values.
  void RunApart(size_t slot) noexcept;
  /// Whether the block of slot \p slot, run apart, has the steps' results:
  /// it ran, and its first pattern does not depend on what the block handed
  /// out last (HandOutApart) left in the neurons, or, before any, on the
  /// neurons' states: no activation after the input layer is infinite, no
  /// neuron after it is set from outside, no recovery countdown is above 1
  /// or below 0.
  bool IsApartExact(size_t slot) const;
  /// Hands out the block of slot \p slot, which IsApartExact: GetBlockWinner
  /// and LoadBlockPattern (for the output layer) read it, and the deferred
  /// links count its transports.
  void HandOutApart(size_t slot);
  /// Puts what the block handed out last left into the neurons and the
  /// counts of the deferred links, so that a block can run in order
  /// (BeginBlock ...) after it.
  void SettleApart();
  /// Hands the input values given to slot \p slot to the block begun with
  /// BeginBlock and BeginBlockInputs(\p input, ...). \returns false where
  /// none were given.
  bool CopyApartInputs(size_t slot, SLayer &input);
  /// Ends the blocks apart: settles the last one handed out.
  void EndApart();

  //--- Backward walk ----------------------------------------------------------

  /// The backward walk of the list \p list of \p net, or null when the list
  /// cannot be walked through the plan (see the file comment). Builds every
  /// list's walk on the first call after construction or ResetBackward.
  SBackward *FindBackward(const CNeuronList &list, const CNeuronNet &net);
  /// The neurons of \p walk's list, in list order.
  const std::vector<CNeuron *> &GetBackwardNeurons(const SBackward &walk) const;
  /// The indices among GetBackwardNeurons of those that may take an error
  /// term: every neuron but the input neurons without input links.
  const std::vector<uint32_t> &GetTermNeurons(const SBackward &walk) const;
  /// Walks the outgoing links of \p walk's neurons with \p rule and learning
  /// rate \p lr, skipping neurons excluded from teaching, and stores each
  /// neuron's sum of weight x target error term into \p sums (0 for a
  /// neuron without links or excluded). The targets' error terms are read
  /// from the neurons first. With \p threads > 1 the rows are shared out on
  /// the think pool, which must be running for the plan's net. Allocates
  /// nothing after the first call with a thread count.
  void WalkBackward(SBackward &walk, EBackwardRule rule, double lr, double *sums,
                    int threads);
  /// Syncs and forgets the walks (they are built again when next asked for).
  /// A plan that shares another net's links keeps its walks and its weights
  /// and starts its accumulators and records again from 0.
  void ResetBackward();

  /// Whether the walked links' accumulators live in the plan (a walk with a
  /// rule other than BR_STEP_WEIGHT ran since the last sync).
  bool OwnsAccumulators() const { return m_deltasOwned; }
  /// What a batch step does with runs of walked links; called for
  /// different runs on several threads at once.
  using FLinkStep = std::function<void(const SWalkedLinks &links)>;
  /// Runs \p step over every walked link of the neurons of \p walk's list
  /// that are not excluded from teaching, in runs of neighbouring links of
  /// one source, keeping the links' weights, accumulators, RPROP values and
  /// last two changes in the plan until Sync or SyncTeachState writes them
  /// into the links (so a batch step changes the links as stepping each
  /// link would, without visiting them). Only while OwnsAccumulators().
  /// Tiles are shared out on the think pool with \p threads > 1.
  void StepWalkedLinks(SBackward &walk, const FLinkStep &step, int threads);

  //--- Batch commits over copies of the net ----------------------------------

  // Lesson-parallel batch teaching teaches copies of one net, each with its
  // own plan; after a pass the copies' accumulators go into the first copy,
  // which steps its links, and the others take its weights. Where every
  // plan keeps its walked links (TakeTeachState) in the same places
  // (WalksLike), that commit runs over the plans' arrays in shares, side by
  // side, each walked link with the operations and in the order the links
  // themselves would go through: its accumulator becomes
  // ((first + second) + third) ... in copy order (the copies' become 0),
  // the step of the batch rule moves it, and each copy changes its weight by
  // (the first's weight - its own) as CLink::ChangeWeight does, limited
  // alike. Nothing reads a copy's records of its last changes (only the
  // first copy steps): the copies do not keep them. The copies start with
  // the same weights and each takes the same change, so they can read one
  // array of them (ShareWeights), which the commit changes once.

  /// Makes the weights and accumulators of the walked links live in the
  /// plan until Sync or SyncTeachState (taken from the links where they are
  /// not yet; the weights copied again first where a link's weight
  /// changed). \returns false, doing nothing, where the walks are not built
  /// or a link changed since the plan looked (a plan that shares another
  /// net's links reads none).
  bool TakeTeachState();
  /// Walked-link weights that the plans of copies of one net read in place
  /// of their own: per layer, laid out as the plans keep their tile weights.
  struct SSharedWeights {
    std::vector<std::vector<double>> layers;
  };
  /// Fills \p shared with the tile weights the plan reads.
  void CopyWeightsTo(SSharedWeights &shared) const;
  /// Makes the plan read its tile weights from \p shared (filled by the
  /// plan of another copy of the net, CopyWeightsTo) where its own equal
  /// them bit for bit, until the plan changes a weight itself, takes its
  /// weights from the links again or UnshareWeights. \p shared must
  /// outlive the sharing. \returns whether the plan shares them.
  bool ShareWeights(SSharedWeights &shared);
  /// Ends the sharing, if any: the plan's own tile weights take the shared
  /// values.
  void UnshareWeights();
  /// Whether the plan reads its tile weights from a shared array.
  bool SharesWeights() const { return m_sharedWeights != nullptr; }
  /// Whether \p other (a plan of a copy of this plan's net) keeps the same
  /// walked links in the same places of its arrays.
  bool WalksLike(const CFastLayerPlan &other) const;
  /// The number of walked links.
  size_t CountWalkedLinks() const;
  /// A number no other build of walks had (0: none built).
  uint64_t GetWalkBuild() const { return m_walkBuild; }
  /// Readies a commit (CommitWalkedShare) in \p shares shares of about
  /// equal size: the links stepped are those of the neurons of \p stepped
  /// (walks of this plan) that are not excluded from teaching. Where the
  /// plan does not keep the walked links' RPROP values and last changes yet,
  /// each share takes its links' from the links. Allocates only where the
  /// walks or the share count changed.
  void BeginWalkedCommit(const std::vector<SBackward *> &stepped, size_t shares);
  /// Ends the commit after its last share: the plan keeps the walked links'
  /// RPROP values and last changes from now on.
  void EndWalkedCommit();
  /// Share \p share of the commit readied by BeginWalkedCommit over the
  /// plans \p copies (in copy order after this plan, the first copy's;
  /// every plan TakeTeachState, each copy WalksLike): the accumulators, the
  /// step \p step (none where null) and the copies' weights of the share's
  /// links, once in \p shared (where not null) for the copies that share
  /// it. Shares may run on different threads at once.
  void CommitWalkedShare(const std::vector<CFastLayerPlan *> &copies, const FLinkStep *step,
                         size_t share, SSharedWeights *shared = nullptr);

  /// Figures of the compiled net.
  struct SStats {
    size_t compiledLinks = 0; ///< links read through the plan
    size_t denseLinks = 0;    ///< of those, in dense tiles
    size_t fastInputNeurons = 0;
    size_t fastOutputNeurons = 0;
    size_t deferrableLinks = 0; ///< links that deferred mode skips
    size_t bytes = 0;           ///< memory held by the plan's arrays
  };
  const SStats &GetStats() const { return m_stats; }

private:
  struct SSource;
  void BuildLayer(SLayer &layer);
  bool Refresh();
  void RefreshWeights();
  bool NeuronsUnchanged() const;
  void GatherBlocks(SLayer &layer);
  void RunUnits(SLayer &layer, size_t first, size_t end);
  template <class SumFn>
  void ForEachUnitSum(SLayer &layer, size_t first, size_t end, SumFn &&sum);
  void RunOutputRange(SLayer &layer, size_t first, size_t end);
  /// Pass 2 of neuron \p i of \p layer, compiled on its output side.
  double FireNeuron(SLayer &layer, size_t i);
  bool BuildBlockIndex();
  /// Points the dense blocks of \p layer at their sources' values over the
  /// block (copying them where the sources are not neighbours in the plan).
  void PrepareBlockSources(SLayer &layer);
  /// The sums over the block of the units first .. end - 1 of \p layer.
  void RunBlockSums(SLayer &layer, size_t first, size_t end);
  /// The sums over the block of the neurons of unit \p u of \p layer.
  void RunBlockUnitSums(SLayer &layer, size_t u);
  /// RunBlockSums for the units first .. end - 1, each followed by its
  /// neurons' passes over the block (RunBlockNeuron).
  /// With \p stream the neurons' outputs are written past the caches (see
  /// RunBlockNeuron).
  void RunBlockUnits(SLayer &layer, size_t first, size_t end, bool stream = false);
  /// Neuron \p i of \p layer over the block, each pattern in order: the
  /// pattern's input value where one was given, activation and output.
  /// With \p stream (a pool thread's share, whose outputs other threads
  /// read) the outputs over the block go to the plan's array past the
  /// caches: the readers then take them from memory instead of from this
  /// thread's cache, and this thread's next block writes them without
  /// taking the lines back from theirs, which costs more on some machines.
  void RunBlockNeuron(SLayer &layer, size_t i, bool stream = false);
  void FindBlockWinner(const SLayer &layer, size_t pattern);
  struct SApartRun;
  /// Input neuron \p i of the block of \p slot, whose outputs go to \p outs
  /// and whose end state to \p end.
  void RunApartInput(SApartSlot &slot, const SLayer &layer, size_t i, double *outs,
                     SApartEnd &end);
  /// Neuron \p i of \p layer (after the input layer) over the block of
  /// \p slot, whose sums are \p sums, whose outputs go to \p outs and whose
  /// end state to \p end.
  void RunApartNeuron(SApartSlot &slot, const SLayer &layer, size_t i, const double *sums,
                      double *outs, SApartEnd &end);
  /// Loads the counts of the deferred links into the run apart.
  void LoadApartCounts();
  /// The neurons of all layers.
  size_t CountNeurons() const;
  /// The kept block that the block of \p slot runs into (KeepBlocks); else
  /// null.
  const SBlockValues *KeptValues(const SApartSlot &slot) const;
  /// Neurons first .. end - 1 of \p layer over the block, each pattern in
  /// order: the pattern's input value where one was given, activation and
  /// output.
  void RunBlockNeurons(SLayer &layer, size_t first, size_t end, bool stream = false);
  /// RunBlockNeurons over the whole layer, shared out on the pool with
  /// \p threads > 1.
  void RunBlockNeuronsShared(SLayer &layer, int threads);
  /// The rows \p first .. \p end - 1 of a block walk's current run: the
  /// rows' sums and changes, then the error terms of their neurons, block
  /// after block of the run.
  void WalkBlockRows(SBackward &walk, size_t first, size_t end);
  /// Asks the processor to fetch what WalkBlockRows reads of \p values for
  /// the \p count rows \p neurons (the walk's neuron indices).
  void PrefetchBlockRows(const SBackward &walk, const SBlockValues &values,
                         const uint32_t *neurons, size_t count) const;
  /// The tiles \p q0 .. \p q1 - 1 of the current run of a block walk
  /// without sums over one block: the changes of every row's links into
  /// those tiles; \p scratch holds the tiles' error terms.
  void WalkBlockTiles(SBackward &walk, size_t q0, size_t q1, std::vector<double> &scratch);
  /// Each walked link's factor per taken pattern of \p values (see
  /// SBlockRow::factors) for the rows of the neurons
  /// \p neurons[0 .. count - 1] of \p walk.
  void FillBlockRowFactors(const SBackward &walk, const SBlockValues &values,
                           const uint32_t *neurons, size_t count,
                           double (*factors)[kBlockPatterns]) const;
  /// The error terms of neuron \p i of \p walk over the block of \p values
  /// from its \p sums (one per pattern) and the accumulation of its
  /// threshold change; for the walk's \p last block, its state of that
  /// block's last pattern (see WalkBackwardBlock).
  void FinishBlockErrorTerms(SBackward &walk, SBlockValues &values, uint32_t i,
                             const double *sums, bool last);
  /// The blocks a backward walk goes through: the kept ones, or the plan's
  /// own; their taken patterns out of \p patterns.
  void BeginWalkBlocks(const std::vector<uint32_t> &patterns);
  /// For the walked blocks \p first .. \p end - 1: the error terms of the
  /// current run's targets as WalkBlockRows reads them.
  void GatherWalkErrors(SBackward &walk, size_t first, size_t end);
  /// FinishBlockErrorTerms for the neurons of \p walk that no row covers;
  /// the error terms of neurons that take none.
  void FinishUnwalkedErrorTerms(SBackward &walk);

  void BuildBackward(const CNeuronNet &net);
  /// The rows \p r0 .. \p r1 - 1 of the current run of StepWalkedLinks.
  void StepLinkRows(SBackward &walk, size_t r0, size_t r1);
  /// Copies the walked links' RPROP values and last changes into the plan.
  void LoadLinkMemory();
  void WalkBackwardShare(SBackward &walk, size_t part, size_t parts);
  bool BuildBackwardList(SLayer &layer, const CNeuronNet &net, SBackward &walk);
  void LoadDeltas();
  bool IsOwnedRow(const SLayer &layer, uint32_t block, size_t row) const;
  bool Defers(const SSource &source) const;
  /// Writes the deferred transports of sources \p first .. \p end - 1 into
  /// their links.
  void SyncSources(size_t first, size_t end);
  struct SSyncShares;
  /// Sync's shares on the pool (null before the first run there).
  std::unique_ptr<SSyncShares> m_syncShares;

  // Pool runs in shares (one chunk per thread).
  /// Cuts the units of \p layer into \p threads chunks of about equal work.
  void BuildUnitShares(SLayer &layer, int threads);
  /// Cuts the neurons of \p layer into \p threads chunks for pass 2.
  void BuildOutputShares(SLayer &layer, int threads);
  /// A pool thread's part of pass 1: the input sums of the dense and row
  /// neurons of the units first .. end - 1 of \p layer into its sum array,
  /// and the activations of its other neurons.
  void RunSums(SLayer &layer, size_t first, size_t end);
  /// The activations of the dense and row neurons of \p layer from its sum
  /// array, in the calling thread, which so keeps them in its cache.
  void FinishUnits(SLayer &layer);

  /// An empty plan (CopyForLinkSharingNet fills it).
  CFastLayerPlan() = default;

  std::vector<std::unique_ptr<SLayer>> m_layers;
  std::vector<SSource> m_sources; ///< per plain-output neuron with deferrable links
  /// The plan of a copy that shares another net's links (see above).
  bool m_sharesLinks = false;
  uint64_t m_linkEpoch = 0;
  uint64_t m_weightEpoch = 0;
  bool m_primed = false;
  EFastDeferral m_deferral = FD_NONE;
  SStats m_stats;

  // Pattern blocks.
  int m_blockable = -1;            ///< CanRunBlocks' structural part; -1: not yet known
  size_t m_blockPatterns = 0;      ///< patterns of the current block
  size_t m_blockStride = 0;        ///< m_blockPatterns rounded up to 4
  std::vector<double> m_blockOutputs; ///< per neuron (plan order), per pattern
  std::vector<CNeuron *> m_blockWinners;
  std::vector<double> m_blockErrors;  ///< per neuron (plan order), per pattern
  std::vector<double> m_blockActs;    ///< per neuron (plan order), per pattern
  std::vector<double> m_blockNetInputs;
  struct SKeptBlocks;
  /// The blocks KeepBlocks keeps (null before the first).
  std::unique_ptr<SKeptBlocks> m_kept;
  uint64_t m_blockCount = 0;
  uint64_t m_blocksApart = 0;
  uint64_t m_blocksAgain = 0;
  std::unique_ptr<SApartRun> m_apart;
  /// The block handed out of a slot, which GetBlockWinner and
  /// LoadBlockPattern read; null: the plan's own block.
  const SApartSlot *m_handed = nullptr;

  /// The array the plan reads its tile weights from (ShareWeights), or
  /// null for its own.
  SSharedWeights *m_sharedWeights = nullptr;

  std::vector<std::unique_ptr<SBackward>> m_backward;
  bool m_backwardBuilt = false;
  bool m_weightsOwned = false; ///< walked weights changed in the plan only
  bool m_deltasOwned = false;  ///< walked accumulators live in the plan
  bool m_memoryOwned = false;  ///< walked RPROP values and last changes live in the plan
  uint64_t m_walkCount = 0;
  uint64_t m_walkBuild = 0;
  /// A commit's runs of neighbouring walked links (see BeginWalkedCommit)
  /// and the first run of each share (and the end).
  struct SCommitRun {
    uint32_t layer;
    uint32_t tile; ///< index into the layer's tiles
    uint32_t row;  ///< the first row (source)
    bool step;
    size_t at;
    size_t count;
  };
  std::vector<SCommitRun> m_commitRuns;
  std::vector<size_t> m_commitShares;
  /// The commit's shares take the RPROP values and last changes of their
  /// links (see BeginWalkedCommit).
  bool m_memoryPending = false;
  /// Takes the RPROP values and last changes of \p run's links.
  void LoadRunMemory(const SCommitRun &run);
  /// Lets go of the teach state the plan keeps without writing it anywhere
  /// (a plan that shares another net's links): the weights stay, the next
  /// walk starts the accumulators from 0.
  void ForgetTeachState();
};

/// The input layer's pattern values over a block, which the caller of
/// CNeuronNet::ThinkInBlocks hands to the plan.
class CBlockInputs {
public:
  /// The inputs of the plan's own block over the input layer \p layer, or,
  /// with \p slot, of the block of that slot run apart.
  CBlockInputs(CFastLayerPlan &plan, CFastLayerPlan::SLayer &layer,
               size_t slot = CFastLayerPlan::kNoSlot)
      : m_plan(plan), m_layer(layer), m_slot(slot) {}
  /// Where the values of \p neuron go (see CFastLayerPlan::GetBlockInputs).
  double *For(const CNeuron &neuron) {
    return m_slot == CFastLayerPlan::kNoSlot ? m_plan.GetBlockInputs(m_layer, neuron)
                                             : m_plan.GetApartInputs(m_slot, neuron);
  }
  /// Where the values of the neurons \p columns go pattern by pattern (see
  /// CFastLayerPlan::GetBlockInputRows).
  double *Rows(const std::vector<CNeuron *> &columns) {
    return m_slot == CFastLayerPlan::kNoSlot ? m_plan.GetBlockInputRows(m_layer, columns)
                                             : m_plan.GetApartInputRows(m_slot, columns);
  }

private:
  CFastLayerPlan &m_plan;
  CFastLayerPlan::SLayer &m_layer;
  size_t m_slot;
};
