//===- FastLayerPlan.cpp - Compiled layers for the think step -------------===//
//
// The plan mirrors CNeuron::CalcActivation and CNeuron::CalcOutput for the
// neurons it compiles; the differences are only where values come from
// (arrays instead of link objects) and that 32 sums run side by side. Each
// sum starts at 0.0 and adds weight * value in link order, exactly as
// CalcInput does, so results agree bit for bit with the neuron's own path
// (the tests compare both on random nets).
//
//===----------------------------------------------------------------------===//

#include "core/FastLayerPlan.h"

#include "core/FastBlockKernels.h"
#include "core/FastGivenKernels.h"
#include "core/FastVectorWidth.h"
#include "core/Link.h"
#include "core/LinkWatch.h"
#include "core/MultiThreadedObListProcessor.h"
#include "core/Neuron.h"
#include "core/NeuronLayer.h"
#include "core/NeuronNet.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace kv_linkwatch {
SWatch g_links;
SWatch g_weights;
} // namespace kv_linkwatch

namespace {

/// Target neurons per dense tile.
constexpr uint32_t kLanes = uint32_t(kFastLanes);
/// Members a block of equal sources needs to be stored as dense tiles,
/// unless it is the only block of its layer and reads kMinLoneBlockSources
/// sources or more.
constexpr size_t kMinDenseMembers = 8;
constexpr size_t kMinLoneBlockSources = 256;
/// Link reads (pass 1) or link transports (pass 2) below which a pass is
/// not worth spreading over threads.
constexpr size_t kMinParallelWork = 8192;
/// Neurons per chunk of the output pass and of the neuron lists.
constexpr size_t kNeuronsPerChunk = 32;
/// Neurons per piece of a balanced run of the neurons' passes over a block.
constexpr size_t kNeuronsPerPiece = 16;
/// What computing one neuron's activation or output costs, counted in link
/// reads, when pass work is split between threads.
constexpr size_t kNeuronWork = 16;
/// Compiled input links per dense or row neuron from which the pool threads
/// of pass 1 compute only those neurons' sums and the calling thread their
/// activations: the neurons then stay in the cache of the thread that runs
/// the serial parts of the step (pass 2, the next layer's gathering), while
/// the activations cost little next to the sums. Other neurons are always
/// computed by the pool threads.
constexpr size_t kCallerFinishLinks = 64;
/// Links per chunk of sparse rows.
constexpr size_t kLinksPerRowChunk = 8192;
/// Runs over a pattern block (and a walk's batch step) count their work in
/// link-patterns, one multiply and add in a block kernel; a neuron's pass
/// over one pattern costs about this many.
constexpr size_t kBlockNeuronWork = 64;
/// The least work of a share of such a run: about a microsecond, which is
/// what handing a run to watching workers costs on a virtual machine (see
/// kv_bench's hand-over figures). A run gets one share per thread, as many
/// threads as its work allows, each share as large as it can be.
constexpr size_t kMinShareWork = 32768;
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

//===----------------------------------------------------------------------===//
// The tile kernel: 32 sums side by side, each in source order.
//===----------------------------------------------------------------------===//

typedef double V4 __attribute__((vector_size(32), aligned(8)));

#define KV_TILE_KERNEL_BODY(INDEX)                                                                 \
  V4 a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;             \
  for (size_t i = 0; i < count; ++i) {                                                             \
    const size_t k = (INDEX);                                                                      \
    const double v = x[k];                                                                         \
    const V4 s = {v, v, v, v};                                                                     \
    const V4 *w = reinterpret_cast<const V4 *>(weights + k * kLanes);                              \
    a0 += w[0] * s;                                                                                \
    a1 += w[1] * s;                                                                                \
    a2 += w[2] * s;                                                                                \
    a3 += w[3] * s;                                                                                \
    a4 += w[4] * s;                                                                                \
    a5 += w[5] * s;                                                                                \
    a6 += w[6] * s;                                                                                \
    a7 += w[7] * s;                                                                                \
  }                                                                                                \
  V4 *o = reinterpret_cast<V4 *>(out);                                                             \
  o[0] = a0;                                                                                       \
  o[1] = a1;                                                                                       \
  o[2] = a2;                                                                                       \
  o[3] = a3;                                                                                       \
  o[4] = a4;                                                                                       \
  o[5] = a5;                                                                                       \
  o[6] = a6;                                                                                       \
  o[7] = a7;

// The AVX2 build has no FMA enabled, so every lane rounds the product and
// the sum separately, as the scalar loop of CalcInput does.
__attribute__((target("avx2"))) void TileSumsAvx2(const double *weights, const double *x,
                                                  size_t count, double *out) {
  KV_TILE_KERNEL_BODY(i)
}

void TileSumsGeneric(const double *weights, const double *x, size_t count, double *out) {
  KV_TILE_KERNEL_BODY(i)
}

// The same sums over the non-zero values only: \p at holds their positions
// in source order, \p count of them. A zero value adds w * 0 = +-0 to a sum,
// which leaves it as it is while the weight is finite and sums round to
// nearest (a sum that starts at +0.0 then never becomes -0.0), so skipping
// it changes no bit (see CanSkipZeros).
__attribute__((target("avx2"))) void SparseTileSumsAvx2(const double *weights, const double *x,
                                                        const uint32_t *at, size_t count,
                                                        double *out) {
  KV_TILE_KERNEL_BODY(at[i])
}

void SparseTileSumsGeneric(const double *weights, const double *x, const uint32_t *at,
                           size_t count, double *out) {
  KV_TILE_KERNEL_BODY(at[i])
}

#undef KV_TILE_KERNEL_BODY

using TileKernel = void (*)(const double *, const double *, size_t, double *);
using SparseTileKernel = void (*)(const double *, const double *, const uint32_t *, size_t,
                                  double *);

TileKernel SelectTileKernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &TileSumsAvx2 : &TileSumsGeneric;
}

SparseTileKernel SelectSparseTileKernel() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &SparseTileSumsAvx2 : &SparseTileSumsGeneric;
}

const TileKernel g_tileSums = SelectTileKernel();
const SparseTileKernel g_sparseTileSums = SelectSparseTileKernel();

/// Whether sums and products round to nearest, the processor's default (a
/// host program may have changed it).
inline bool RoundsToNearest() {
#if defined(__SSE2__)
  return (_mm_getcsr() & 0x6000u) == 0; // the rounding control bits of MXCSR
#else
  return false;
#endif
}

/// Whether \p w is a weight that a zero value or a zero change may skip:
/// within the float range (so finite, and left as it is by the online
/// step's limit) and not -0.0 (which w + 0.0 would turn into +0.0). The
/// backward kernels never make another kind from one of these while sums
/// round to nearest.
inline bool IsSkippableWeight(double w) {
  return std::fabs(w) <= double(FLT_MAX) && !(w == 0.0 && std::signbit(w));
}

/// Neurons ahead that the per-neuron loops of a step fetch.
constexpr size_t kNeuronPrefetch = 8;

/// Asks the processor to fetch the lines of \p n that a step's passes and
/// the settings check read (its values, firing settings, link lists, kinds
/// and flags: no two of the addresses more than a line apart). A hint; no
/// effect on results. The neurons of a big layer lie apart in memory, and
/// the weights streamed through each step push them out of the caches.
inline void PrefetchNeuron(const CNeuron *n) {
  __builtin_prefetch(&n->m_act, 1);
  __builtin_prefetch(&n->m_fireThresHi, 1);
  __builtin_prefetch(&n->m_inputLinks, 1);
  __builtin_prefetch(&n->m_neuronType, 1);
}

//===----------------------------------------------------------------------===//
// What the neurons compute (CalcActivation / CalcOutput of a plain neuron)
//===----------------------------------------------------------------------===//

/// Whether \p n has input links.
inline bool HasInputs(const CNeuron &n) { return !n.m_inputLinks.empty(); }

/// CNeuron::CalcActivation for a neuron without a WebLink role, summing its
/// inputs, whose input-function value is \p sum. \p Neuron is CNeuron or
/// SHeldNeuron.
/// The activation is worked out in a local and stored once: the window may
/// draw it meanwhile.
template <class Neuron> inline void FinishActivation(Neuron &n, double sum) {
  double act = n.m_act;
  if (std::isnan(act))
    act = 0.0;
  if (!n.m_externallySet)
    act = n.m_actSustain * act;
  if (n.m_recovCountdown > 0)
    --n.m_recovCountdown;
  if (n.m_neuronType != NT_INPUT && !n.m_externallySet) {
    n.m_remoteInputReceived = false;
    double x = sum - n.GetThreshold();
    n.m_netInput = x;
    if (HasInputs(n))
      act = ApplyActivationFunction(n.m_actFunc, x, act, n.GetActivationParams());
    n.m_actComputed = true;
  }
  n.m_externallySet = false;
  n.m_act = FlushTiny(act);
}

/// The firing part of CNeuron::CalcOutput for a neuron without a firing band
/// (lower fire threshold not below the upper one), which never draws a
/// random number: it fires exactly when act >= the upper threshold.
template <class Neuron> inline double FireOutput(Neuron &n) {
  if (n.m_recovCountdown != 0 || !(n.m_act >= n.m_fireThresHi))
    return 0.0;
  if (n.m_outputFireLevel == OFL_1) {
    n.m_recovCountdown = n.m_outputRecovTime;
    return 1.0;
  }
  if (n.m_outputFireLevel == OFL_ACT) {
    if (n.m_act != 0.0)
      n.m_recovCountdown = n.m_outputRecovTime;
    return n.m_act;
  }
  return 0.0;
}

/// A copy of what a neuron's think passes read and write, held in locals
/// while the neuron runs over a pattern block (see
/// CFastLayerPlan::RunBlockNeuron): the passes' code compiles to registers
/// instead of loads and stores through the neuron. The settings are those
/// of the block; nothing changes them while it runs.
struct SHeldNeuron {
  explicit SHeldNeuron(const CNeuron &n)
      : m_act(n.m_act), m_netInput(n.m_netInput), m_actSustain(n.m_actSustain),
        m_fireThresHi(n.m_fireThresHi), m_threshold(n.GetThreshold()),
        m_params(n.GetActivationParams()), m_recovCountdown(n.m_recovCountdown),
        m_outputRecovTime(n.m_outputRecovTime), m_neuronType(n.m_neuronType),
        m_actFunc(n.m_actFunc), m_outputFireLevel(n.m_outputFireLevel),
        m_externallySet(n.m_externallySet), m_actComputed(n.m_actComputed),
        m_remoteInputReceived(n.m_remoteInputReceived), m_hasInputs(HasInputs(n)) {}
  /// Writes the state back into \p n.
  void Store(CNeuron &n) const {
    n.m_act = m_act;
    n.m_netInput = m_netInput;
    n.m_recovCountdown = m_recovCountdown;
    n.m_externallySet = m_externallySet;
    n.m_actComputed = m_actComputed;
    n.m_remoteInputReceived = m_remoteInputReceived;
  }
  double GetThreshold() const { return m_threshold; }
  const SActivationParams &GetActivationParams() const { return m_params; }

  double m_act, m_netInput;
  const double m_actSustain, m_fireThresHi, m_threshold;
  const SActivationParams m_params;
  int32_t m_recovCountdown;
  const int32_t m_outputRecovTime;
  const uint8_t m_neuronType, m_actFunc, m_outputFireLevel;
  bool m_externallySet, m_actComputed, m_remoteInputReceived;
  const bool m_hasInputs;
};

inline bool HasInputs(const SHeldNeuron &n) { return n.m_hasInputs; }

/// SHeldNeuron of activation function \p ActFunc, known when compiling, so
/// that the passes' code for that function is all that is left.
template <uint8_t ActFunc> struct SHeldNeuronOf : SHeldNeuron {
  explicit SHeldNeuronOf(const SHeldNeuron &n) : SHeldNeuron(n) {}
  static constexpr uint8_t m_actFunc = ActFunc;
};

/// Where a held neuron's pass over a block reads and writes (see
/// RunHeldNeuron).
struct SHeldRun {
  const CNeuron *neuron;
  const double *inputs; ///< the pattern values given: inputs[p * inputStep]; null: none
  size_t inputStep;
  const double *sums;
  double *acts, *netInputs, *outs;
  size_t patterns;
  double output, previous; ///< the neuron's output and the one before
  uint64_t sinceNonZero;   ///< transports since the last non-zero one
};

/// The passes of \p held over a block, patterns in order, as a step-by-step
/// run gives them (CNeuron::SetActivation of a pattern value, pass 1, pass 2)
/// for a neuron none of whose links is transported.
template <class Held> __attribute__((flatten)) void RunHeldNeuron(Held &held, SHeldRun &run) {
  for (size_t p = 0; p < run.patterns; ++p) {
    if (run.inputs) {
      held.m_act = ExternalActivation(held.m_actFunc,
                                      run.neuron->NormalizeValue(run.inputs[p * run.inputStep]),
                                      held.m_params.leakage, held.m_params.alphaElu);
      held.m_externallySet = true;
      held.m_actComputed = false;
    }
    FinishActivation(held, run.sums[p]);
    run.acts[p] = held.m_act;
    run.netInputs[p] = held.m_netInput;
    const double out = FireOutput(held);
    if (out != 0.0)
      run.sinceNonZero = 0;
    else if (run.sinceNonZero != kNever)
      ++run.sinceNonZero;
    run.previous = run.output;
    run.output = out;
    run.outs[p] = out;
  }
}

/// The end of a run over a block whose patterns follow from their own
/// values alone (RunHeldGiven, RunHeldComputed), \p held holding the last
/// activation: the recovery the last pass 2 starts when it fires, and the
/// run's last outputs and count of outputs since the last non-zero one.
template <class Held> void EndHeldRun(Held &held, SHeldRun &run) {
  const size_t last = run.patterns - 1;
  const uint8_t level = held.m_outputFireLevel;
  const bool fired = held.m_act >= held.m_fireThresHi &&
                     (level == OFL_1 || (level == OFL_ACT && held.m_act != 0.0));
  held.m_recovCountdown = fired ? held.m_outputRecovTime : 0;
  run.previous = last > 0 ? run.outs[last - 1] : run.output;
  run.output = run.outs[last];
  size_t zeros = 0;
  while (zeros < run.patterns && run.outs[last - zeros] == 0.0)
    ++zeros;
  if (zeros < run.patterns)
    run.sinceNonZero = zeros;
  else if (run.sinceNonZero != kNever)
    run.sinceNonZero += run.patterns;
}

/// Whether RunHeldGiven gives \p held's run its steps' results: a value is
/// given for every pattern (so none keeps anything of the pattern before)
/// and the neuron is never in recovery when it fires: a recovery time of 0
/// or 1 (the default) has run out by the next pass 2.
template <class Held> bool CanRunHeldGiven(const Held &held, const SHeldRun &run) {
  return run.inputs && held.m_recovCountdown >= 0 && held.m_recovCountdown <= 1 &&
         held.m_outputRecovTime >= 0 && held.m_outputRecovTime <= 1;
}

/// RunHeldNeuron where CanRunHeldGiven: every pattern's activation and
/// output follow from its value alone, so the patterns run without a branch
/// from one to the next, and the count of transports since the last
/// non-zero output follows from the outputs afterwards. The same arithmetic
/// as the steps, in the same order.
template <class Held> __attribute__((flatten)) void RunHeldGiven(Held &held, SHeldRun &run) {
  // The neuron's settings in locals: the stores below cannot change them.
  const CNeuron &neuron = *run.neuron;
  const bool normalize = neuron.m_useNormalization;
  const uint8_t normFunc = neuron.m_actFunc;
  const double rangeLow = neuron.m_normRangeLow, rangeHigh = neuron.m_normRangeHigh;
  const uint8_t level = held.m_outputFireLevel;
  // SetActivation of the pattern value (CNeuron::NormalizeValue), then
  // pass 1 of a neuron set from outside (FinishActivation) and pass 2
  // (FireOutput) without recovery, in the block kernel.
  SGivenRule rule;
  rule.clamp = ActivationClamp(held.m_actFunc, held.m_params.leakage, held.m_params.alphaElu);
  rule.fireThreshold = held.m_fireThresHi;
  rule.fired = level == OFL_1     ? SGivenRule::GF_ONE
               : level == OFL_ACT ? SGivenRule::GF_ACT
                                  : SGivenRule::GF_ZERO;
  constexpr size_t kChunk = CFastLayerPlan::kBlockPatterns;
  alignas(64) double values[kChunk];
  for (size_t p0 = 0; p0 < run.patterns; p0 += kChunk) {
    const size_t n = std::min(kChunk, run.patterns - p0);
    const double *given = run.inputs + p0 * run.inputStep;
    size_t step = run.inputStep;
    if (normalize) {
      for (size_t p = 0; p < n; ++p)
        values[p] = NormalizeUserValue(normFunc, given[p * step], rangeLow, rangeHigh);
      given = values;
      step = 1;
    }
    BlockGivenValues(rule, given, step, n, run.acts + p0, run.outs + p0);
  }
  std::fill(run.netInputs, run.netInputs + run.patterns, held.m_netInput);
  held.m_act = run.acts[run.patterns - 1];
  held.m_externallySet = false;
  held.m_actComputed = false;
  EndHeldRun(held, run);
}

/// Whether RunHeldComputed gives \p held's run its steps' results: the
/// neuron sums its inputs and is set from outside in none of the patterns,
/// keeps nothing of the pattern before (sustain 0: 0 times its activation,
/// which after the flush of tiny values adds nothing whatever its sign, as
/// long as the activation is not infinite) and is never in recovery when it
/// fires (as CanRunHeldGiven).
template <class Held> bool CanRunHeldComputed(const Held &held, const SHeldRun &run) {
  return !run.inputs && held.m_neuronType != NT_INPUT && !held.m_externallySet &&
         HasInputs(held) && held.m_actSustain == 0.0 && held.m_actFunc != AF_SOFTMAX &&
         !std::isinf(held.m_act) && held.m_recovCountdown >= 0 && held.m_recovCountdown <= 1 &&
         held.m_outputRecovTime >= 0 && held.m_outputRecovTime <= 1;
}

/// RunHeldNeuron where CanRunHeldComputed: every pattern's activation
/// follows from its sum alone and its output from the activation, so the
/// activations are computed one after the other without the state of the
/// pattern before, and the outputs without a branch. The same arithmetic as
/// the steps, in the same order. An infinite activation before the last
/// pattern (what the next one keeps of it is not a number) leaves the block
/// to RunHeldNeuron.
template <class Held> __attribute__((flatten)) void RunHeldComputed(Held &held, SHeldRun &run) {
  const double threshold = held.GetThreshold();
  const SActivationParams params = held.GetActivationParams();
  const size_t last = run.patterns - 1;
  bool infinite = false;
  for (size_t p = 0; p < run.patterns; ++p) {
    const double x = run.sums[p] - threshold;
    const double act = FlushTiny(ApplyActivationFunction(held.m_actFunc, x, 0.0, params));
    run.netInputs[p] = x;
    run.acts[p] = act;
    infinite |= p < last && std::isinf(act);
  }
  if (infinite)
    return RunHeldNeuron(held, run);
  const double fireThreshold = held.m_fireThresHi;
  const uint8_t level = held.m_outputFireLevel;
  for (size_t p = 0; p < run.patterns; ++p) {
    const double act = run.acts[p];
    const double fired = level == OFL_1 ? 1.0 : level == OFL_ACT ? act : 0.0;
    run.outs[p] = KeepOrZero(act >= fireThreshold, fired);
  }
  held.m_act = run.acts[last];
  held.m_netInput = run.netInputs[last];
  held.m_externallySet = false;
  held.m_actComputed = true;
  held.m_remoteInputReceived = false;
  EndHeldRun(held, run);
}

/// Calls \p fn with \p actFunc, as a std::integral_constant where it is a
/// common activation function, so that code for that function is all that
/// is left of a switch on it; else as a plain value.
template <class Fn> void WithActivationOf(uint8_t actFunc, Fn &&fn) {
  switch (actFunc) {
  case AF_LOGISTIC:
    return fn(std::integral_constant<uint8_t, AF_LOGISTIC>{});
  case AF_IDENTICAL:
    return fn(std::integral_constant<uint8_t, AF_IDENTICAL>{});
  case AF_TAN_H:
    return fn(std::integral_constant<uint8_t, AF_TAN_H>{});
  case AF_RELU:
    return fn(std::integral_constant<uint8_t, AF_RELU>{});
  default:
    return fn(actFunc);
  }
}

/// Calls \p fn with a copy of \p base, in code for its activation function
/// where it is a common one (SHeldNeuronOf).
template <class Fn> void WithHeldOf(const SHeldNeuron &base, Fn &&fn) {
  WithActivationOf(base.m_actFunc, [&](auto function) {
    if constexpr (std::is_same_v<decltype(function), uint8_t>) {
      SHeldNeuron held(base);
      fn(held);
    } else {
      SHeldNeuronOf<decltype(function)::value> held(base);
      fn(held);
    }
  });
}

/// RunHeldGiven or RunHeldNeuron for \p neuron, whose state it then takes.
void RunHeld(CNeuron &neuron, SHeldRun &run) {
  WithHeldOf(SHeldNeuron(neuron), [&](auto &held) {
    if (CanRunHeldGiven(held, run))
      RunHeldGiven(held, run);
    else if (CanRunHeldComputed(held, run))
      RunHeldComputed(held, run);
    else
      RunHeldNeuron(held, run);
    held.Store(neuron);
  });
}

#if defined(__SSE2__)
/// StreamOut's whole lines in 512-bit stores, \p to starting a cache line.
/// \returns the values copied.
__attribute__((target("avx512f"))) size_t StreamOutLines(const double *from, double *to,
                                                         size_t count) {
  size_t p = 0;
  for (; p + 8 <= count; p += 8)
    _mm512_stream_pd(to + p, _mm512_loadu_pd(from + p));
  return p;
}
#endif

/// Copies \p count values from \p from (aligned to 16 bytes) to \p to with
/// stores that bypass the caches where the processor has them (whole lines
/// at a time where \p to starts one); the writer calls StreamFence before
/// others may read them.
void StreamOut(const double *from, double *to, size_t count) {
  size_t p = 0;
#if defined(__SSE2__)
  if ((reinterpret_cast<uintptr_t>(to) & 63) == 0 && GetFastVectorWidth() == FVW_512)
    p = StreamOutLines(from, to, count);
  if ((reinterpret_cast<uintptr_t>(to) & 15) == 0)
    for (; p + 2 <= count; p += 2)
      _mm_stream_pd(to + p, _mm_load_pd(from + p));
#endif
  for (; p < count; ++p)
    to[p] = from[p];
}

/// Orders the stores of StreamOut before the stores that follow (the end of
/// a pool thread's share).
void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

inline bool Changed(double before, double after) {
  return before != after && !(std::isnan(before) && std::isnan(after));
}

inline bool SameBits(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

/// Whether \p link can be read through the plan.
inline bool IsPlainLink(const CLink *link) {
  return link->GetLength() == 1 && !link->GetSharedWeight() && link->m_sourceNeuron;
}

/// The settings that decide how a neuron is compiled.
struct SSignature {
  size_t inputs = 0;
  size_t outputs = 0;
  uint8_t type = 0;
  uint8_t inputFunc = 0;
  uint8_t actFunc = 0;
  uint8_t weblinkMode = 0;
  bool launch = false;
  bool bandFree = false;

  static SSignature Of(const CNeuron &n) {
    SSignature s;
    s.inputs = n.m_inputLinks.size();
    s.outputs = n.m_outputLinks.size();
    s.type = n.m_neuronType;
    s.inputFunc = n.m_inputFunc;
    s.actFunc = n.m_actFunc;
    s.weblinkMode = n.m_weblinkMode;
    s.launch = n.m_launchOnFire;
    s.bandFree = n.m_fireThresLow >= n.m_fireThresHi;
    return s;
  }
  bool operator==(const SSignature &) const = default;

  /// Plain on the input side (links checked separately).
  bool PlainInputSide() const {
    return weblinkMode == 0 && inputFunc == IF_SUM && actFunc != AF_MIN_EUCLID_DIST;
  }
  /// Plain on the output side.
  bool PlainOutputSide() const { return weblinkMode != 2 && !launch && bandFree; }
};

} // namespace

//===----------------------------------------------------------------------===//
// Data
//===----------------------------------------------------------------------===//

/// A plain neuron whose output links include links that deferred mode skips.
struct CFastLayerPlan::SSource {
  CNeuron *neuron = nullptr;
  /// The output links that are transported in deferred mode (the others are
  /// compiled links into plain neurons), in list order.
  std::vector<CLink *> real;
  double previousOutput = 0.0;    ///< output of the transport before the latest
  uint64_t steps = 0;             ///< transports skipped since the last sync
  uint64_t sinceNonZero = kNever; ///< transports since the last non-zero one
  bool walked = false;            ///< the backward walk reads its links through the plan
};

namespace {
/// One element of a pool run over a compiled layer.
struct SChunk : CObject {
  CFastLayerPlan *plan = nullptr;
  CFastLayerPlan::SLayer *layer = nullptr;
  CFastLayerPlan::SBackward *walk = nullptr; ///< walks: part first of end, or a piece's items
  size_t first = 0;
  size_t end = 0;
  std::vector<double> scratch; ///< FPK_BLOCK_TILES: the share's error terms
};

/// Cuts the items 0 .. work.size() - 1 into \p shares contiguous ranges of
/// about equal total work (each range ends where the running total comes
/// closest to its part) and calls \p add(first, end) for each non-empty one.
template <typename Add>
void SplitByWork(const std::vector<size_t> &work, size_t shares, Add add) {
  size_t total = 0;
  for (size_t w : work)
    total += w;
  size_t first = 0, done = 0;
  for (size_t share = 1; share <= shares && first < work.size(); ++share) {
    const size_t target = total * share / shares;
    size_t end = first, sum = done;
    if (share == shares) {
      end = work.size();
    } else {
      while (end < work.size() && sum + work[end] <= target)
        sum += work[end++];
      // Take one more item when that lands closer to the target.
      if (end < work.size() && (end == first || sum + work[end] - target < target - sum))
        sum += work[end++];
    }
    if (end > first)
      add(first, end);
    first = end;
    done = sum;
  }
}
} // namespace

struct CFastLayerPlan::SLayer {
  enum EUnitKind : uint8_t { UK_TILE, UK_ROWS, UK_NEURONS };
  struct SUnit {
    EUnitKind kind;
    uint32_t first; ///< tile index, first row, or first entry of others
    uint32_t end;
  };
  /// Sources shared by the tiles of one dense block.
  struct SBlock {
    std::vector<const double *> sources; ///< the sources' m_output
    std::vector<double> values;          ///< gathered before each pass 1
    /// Gathered with the values: the positions of the non-zero ones, in
    /// order, and whether the tile sums read only those (CanSkipZeros).
    std::vector<uint32_t> nonZero;
    size_t nonZeroCount = 0;
    bool skipZeros = false;
    uint32_t firstTile = 0;              ///< the block's tiles follow each other
    uint32_t tileCount = 0;
    uint32_t members = 0;                ///< target neurons
    std::vector<uint8_t> walkedRows;     ///< per source: walked through the plan
    std::vector<uint8_t> stepRows;       ///< per source: stepped by a batch commit
    std::vector<double> errors;          ///< the targets' error terms, by tile and lane
    uint64_t errorsWalk = 0;             ///< the walk that gathered them
    bool errorsFinite = false;           ///< every one of them is finite
    std::vector<uint32_t> sourceRows;    ///< pattern blocks: the sources' plan indices
    /// Pattern blocks: the sources are neighbours in the plan, in order, so
    /// their block values are read where the plan keeps them.
    bool neighbourSources = false;
    /// Pattern blocks: the targets (members) are neighbours in the layer, in
    /// member order, so their error terms are read where the plan keeps them.
    bool neighbourTargets = false;
    std::vector<double> blockValues;     ///< pattern blocks: by source, then pattern (a copy)
    const double *blockX = nullptr;      ///< pattern blocks: the values the kernel reads
    /// Blocks apart, sources not neighbours: where the copy of their values
    /// starts among a thread's gathered values (SApartWork).
    size_t apartGathered = 0;
  };
  struct STile {
    uint32_t block;
    uint32_t lanes[kLanes]; ///< neuron index per lane; padding lanes: the count
    uint32_t used;          ///< lanes before the padding
    size_t weights;         ///< offset of K rows of kLanes weights
  };
  struct SRow {
    uint32_t neuron;
    size_t first; ///< offset into rowWeights / rowSources
    size_t count;
  };
  /// Where the weights of a compiled neuron live, and the sources it was
  /// compiled with (for the refresh).
  struct SWeightSlot {
    uint32_t neuron;
    uint32_t block; ///< dense: the block; otherwise kNone
    bool dense;
    size_t base;
    size_t stride;
    const double *const *sources; ///< one per input link
  };

  const CNeuronLayer *list = nullptr;
  std::vector<CNeuron *> neurons;
  std::vector<SSignature> signatures;
  std::vector<uint8_t> fastIn;
  std::vector<uint8_t> fastOut;
  std::vector<uint32_t> sourceIndex; ///< per neuron: index into m_sources or kNone
  std::vector<double> before;        ///< values before a pass (collecting)

  std::vector<SBlock> blocks;
  std::vector<STile> tiles;
  std::vector<double> tileWeights;
  /// Where the kernels read the tile weights: tileWeights, or the array a
  /// copy of the net shares (see ShareWeights).
  double *sharedWeights = nullptr;
  double *Weights() { return sharedWeights ? sharedWeights : tileWeights.data(); }
  const double *Weights() const { return sharedWeights ? sharedWeights : tileWeights.data(); }
  std::vector<double> tileDeltas; ///< the walked links' accumulators, laid out as tileWeights
  // The walked links' RPROP values and last two changes, laid out as
  // tileWeights (see StepWalkedLinks).
  std::vector<double> tileGradients;
  std::vector<double> tileUpdates;
  std::vector<double> tileLastDeltas;
  std::vector<double> tilePrevDeltas;
  std::vector<SRow> rows;
  std::vector<double> rowWeights;
  std::vector<const double *> rowSources;
  std::vector<uint32_t> others; ///< neurons without a sum unit, in list order
  std::vector<SUnit> units;
  std::vector<SWeightSlot> slots;
  /// Compiled links whose source is not computed before the target.
  std::vector<std::pair<CLink *, const CNeuron *>> loopBacks;

  // Pattern blocks (see CanRunBlocks).
  size_t firstGlobal = 0;               ///< plan index of the first neuron
  std::vector<uint32_t> rowSourceRows;  ///< plan indices of rowSources
  std::vector<double> blockSums;        ///< per neuron, per pattern (0: no sum unit)
  std::vector<double> blockInputs;      ///< input layer: per neuron, per pattern
  std::vector<uint8_t> blockGiven;      ///< input layer: per neuron, values given
  bool blockInputsActive = false;       ///< the block's inputs come from blockInputs
  std::unordered_map<const CNeuron *, uint32_t> indexOf; ///< built for the input layer
  /// The neurons GetBlockInputs was asked for in the last block, in order,
  /// and their indices: a caller asks in the same order block after block.
  std::vector<std::pair<const CNeuron *, uint32_t>> asked;
  size_t askedNext = 0;
  /// GetBlockInputRows: the values by pattern, then column; the columns'
  /// neurons of the last call; per neuron its column (kNone: none).
  std::vector<double> blockRows;
  std::vector<CNeuron *> rowNeurons;
  std::vector<uint32_t> rowColumn;
  bool blockRowsActive = false;

  /// Every neuron is an input neuron without input links that pass 1
  /// computes here (RunInputPasses).
  bool inputsOnly = false;
  /// Every tile weight is skippable (IsSkippableWeight): zero values and
  /// zero changes may be left out of the tiles (CanSkipZeros).
  bool skippableWeights = false;

  size_t links = 0;          ///< input links of the layer
  size_t transports = 0;     ///< output links of the layer
  size_t realTransports = 0; ///< output links transported in deferred mode
  size_t walkedDeferred = 0; ///< output links FD_WALKED leaves untransported


  // Pool runs in shares: one chunk per thread, so that a thread computes the
  // same units (and keeps their weights in its cache) in every step. Built
  // for the thread count of the latest run.
  struct SShares {
    int threads = 0;
    std::vector<std::unique_ptr<SChunk>> chunks;
    CObListThreadSafeRead list;
  };
  SShares unitShares;
  SShares outputShares;
  // Balanced pool runs over a pattern block: pieces that any thread may
  // take (see CMultiThreadedObListProcessor::ProcessBalanced), built once.
  SShares unitPieces;   ///< one chunk per unit
  SShares neuronPieces; ///< chunks of kNeuronsPerPiece neurons
  /// Per neuron: the input sum computed by a pool run of pass 1.
  std::vector<double> sums;
  /// Whether the pool threads of pass 1 compute only the sums and the
  /// calling thread the activations (see kCallerFinishLinks).
  bool callerFinishes = false;
};

namespace {
/// Sets \p layer's skippableWeights from its tile weights.
void NoteSkippableWeights(CFastLayerPlan::SLayer &layer) {
  layer.skippableWeights = std::all_of(layer.tileWeights.begin(), layer.tileWeights.end(),
                                       [](double w) { return IsSkippableWeight(w); });
}

/// Points the weight slots of \p layer at their sources (once its arrays
/// are complete).
void PointSlotsAtSources(CFastLayerPlan::SLayer &layer) {
  using SLayer = CFastLayerPlan::SLayer;
  for (auto &slot : layer.slots) {
    if (!slot.dense) {
      slot.sources = layer.rowSources.data() + slot.base;
      continue;
    }
    const size_t tile =
        std::upper_bound(layer.tiles.begin(), layer.tiles.end(), slot.base,
                         [](size_t base, const SLayer::STile &t) { return base < t.weights; }) -
        layer.tiles.begin() - 1;
    slot.sources = layer.blocks[layer.tiles[tile].block].sources.data();
  }
}
} // namespace

/// The state a neuron ends a block run apart in.
struct CFastLayerPlan::SApartEnd {
  double act = 0.0;
  double netInput = 0.0;
  double output = 0.0;   ///< of the last pattern
  double previous = 0.0; ///< of the pattern before it (with two or more)
  int32_t countdown = 0;
  uint32_t zeros = 0; ///< outputs of 0 at the end of the block
};

/// One block run apart (see CFastLayerPlan::RunApart): its input values,
/// and what its run leaves for handing it out: the output layer's values
/// over the block and the states every neuron ends in.
struct CFastLayerPlan::SApartSlot {
  size_t patterns = 0;
  size_t block = 0; ///< of the run
  /// The input values by pattern, then column (GetApartInputRows) ...
  std::vector<double> rows;
  bool rowsGiven = false;
  /// ... or per input neuron, kBlockPatterns values each (GetApartInputs).
  std::vector<double> inputs;
  std::vector<uint8_t> given;
  /// Every input neuron was given its values and the block ran.
  bool ran = false;
  /// The output layer's activations, net inputs and outputs, kBlockPatterns
  /// values per neuron.
  std::vector<double> outActs, outNetInputs, outOutputs;
  /// Per pattern: the winner (null: none beat the lowest activation).
  std::vector<CNeuron *> winners;
  std::vector<SApartEnd> ends; ///< per plan neuron
  /// A neuron after the input layer ends with an infinite activation.
  bool infinite = false;
};

/// One pattern block's values, by plan neuron, then pattern (neuron g,
/// pattern p at g * stride + p), as the backward walk reads and writes them.
struct CFastLayerPlan::SBlockValues {
  size_t patterns = 0;
  size_t stride = 0;
  double *outputs = nullptr;
  double *acts = nullptr;
  double *netInputs = nullptr;
  double *errors = nullptr;
  /// The patterns whose changes the walk adds, ascending.
  std::vector<uint32_t> taken;
};

/// The blocks of one run over many patterns, kept for the backward walk
/// (KeepBlocks), kBlockPatterns values per neuron each.
struct CFastLayerPlan::SKeptBlocks {
  /// Outputs, activations, net inputs and error terms.
  static constexpr size_t kArrays = 4;
  bool active = false;
  std::vector<SBlockValues> blocks;
  std::vector<double> storage;
  /// The plan's own block as the walk sees it.
  SBlockValues own;
  /// The blocks the current backward walk goes through, in order.
  SBlockValues *walking = nullptr;
  size_t walkingCount = 0;
};

/// The blocks apart of one run over patterns.
struct CFastLayerPlan::SApartRun {
  SLayer *input = nullptr;
  SLayer *output = nullptr;
  std::vector<SApartSlot> slots;
  /// Per plan neuron: the neuron, and its settings (whose state is unused).
  std::vector<CNeuron *> neurons;
  std::vector<SHeldNeuron> settings;
  /// Per source of m_sources: its plan neuron; while counted here, its
  /// transports since the last non-zero one, and its next to last output
  /// where the block handed out last has one pattern.
  std::vector<uint32_t> sourceRows;
  std::vector<uint64_t> sinceNonZero;
  std::vector<double> previous;
  bool counting = false;
  /// Transports of every deferred link since the counts were loaded.
  uint64_t steps = 0;
  /// The slot handed out last (kNoSlot: the neurons hold the latest states).
  size_t handed = kNoSlot;
  /// Blocks begun in this run.
  size_t begun = 0;
  /// The sizes of a thread's work buffers (SApartWork).
  size_t largestLayer = 0;
  size_t gathered = 0;
};

//===----------------------------------------------------------------------===//
// Building
//===----------------------------------------------------------------------===//

CFastLayerPlan::CFastLayerPlan(const std::vector<CNeuronLayer *> &lists) {
  m_linkEpoch = kv_linkwatch::g_links.Arm();
  m_weightEpoch = kv_linkwatch::g_weights.Arm();
  std::unordered_map<const CNeuron *, int> order;
  for (size_t i = 0; i < lists.size(); ++i) {
    auto layer = std::make_unique<SLayer>();
    layer->list = lists[i];
    for (CObject *element : *lists[i]) {
      auto *neuron = static_cast<CNeuron *>(element);
      layer->neurons.push_back(neuron);
      order.emplace(neuron, int(i));
    }
    m_layers.push_back(std::move(layer));
  }

  // Output side first: which neurons are plain, so that the input side knows
  // which links deferred mode may skip.
  for (auto &layer : m_layers) {
    for (CNeuron *neuron : layer->neurons) {
      SSignature signature = SSignature::Of(*neuron);
      layer->signatures.push_back(signature);
      layer->fastOut.push_back(signature.PlainOutputSide() ? 1 : 0);
      bool in = signature.PlainInputSide();
      if (in && neuron->m_neuronType != NT_INPUT)
        in = std::all_of(neuron->m_inputLinks.begin(), neuron->m_inputLinks.end(), IsPlainLink);
      layer->fastIn.push_back(in ? 1 : 0);
    }
  }
  std::unordered_map<const CNeuron *, std::pair<SLayer *, size_t>> where;
  for (auto &layer : m_layers)
    for (size_t i = 0; i < layer->neurons.size(); ++i)
      where.emplace(layer->neurons[i], std::make_pair(layer.get(), i));
  auto isFastIn = [&](const CNeuron *n) {
    auto it = where.find(n);
    return it != where.end() && it->second.first->fastIn[it->second.second] &&
           n->m_neuronType != NT_INPUT;
  };
  for (auto &layer : m_layers) {
    layer->sourceIndex.assign(layer->neurons.size(), kNone);
    for (size_t i = 0; i < layer->neurons.size(); ++i) {
      CNeuron *neuron = layer->neurons[i];
      layer->transports += neuron->m_outputLinks.size();
      if (!layer->fastOut[i]) {
        layer->realTransports += neuron->m_outputLinks.size();
        continue;
      }
      SSource source;
      source.neuron = neuron;
      for (CLink *link : neuron->m_outputLinks)
        if (!link->m_targetNeuron || !isFastIn(link->m_targetNeuron) || !IsPlainLink(link))
          source.real.push_back(link);
      layer->realTransports += source.real.size();
      const size_t deferrable = neuron->m_outputLinks.size() - source.real.size();
      m_stats.deferrableLinks += deferrable;
      if (deferrable == 0)
        continue;
      layer->sourceIndex[i] = uint32_t(m_sources.size());
      m_sources.push_back(std::move(source));
    }
  }

  for (size_t i = 0; i < m_layers.size(); ++i) {
    SLayer &layer = *m_layers[i];
    BuildLayer(layer);
    // Loop-back reads: the source is not computed before this layer.
    for (size_t n = 0; n < layer.neurons.size(); ++n) {
      if (!layer.fastIn[n] || layer.neurons[n]->m_neuronType == NT_INPUT)
        continue;
      for (CLink *link : layer.neurons[n]->m_inputLinks) {
        auto it = order.find(link->m_sourceNeuron);
        if (it == order.end() || it->second >= int(i))
          layer.loopBacks.emplace_back(link, link->m_sourceNeuron);
      }
    }
  }

  m_primed = true;
  for (auto &layer : m_layers)
    for (auto &[link, source] : layer->loopBacks)
      if (!SameBits(link->GetCurrentValue(), source->m_output))
        m_primed = false;

  for (auto &layer : m_layers) {
    m_stats.fastInputNeurons += size_t(std::count(layer->fastIn.begin(), layer->fastIn.end(), 1));
    m_stats.fastOutputNeurons +=
        size_t(std::count(layer->fastOut.begin(), layer->fastOut.end(), 1));
    m_stats.bytes += layer->tileWeights.capacity() * sizeof(double) +
                     layer->rowWeights.capacity() * sizeof(double) +
                     layer->rowSources.capacity() * sizeof(const double *) +
                     layer->tiles.capacity() * sizeof(SLayer::STile) +
                     layer->neurons.capacity() * (sizeof(CNeuron *) + sizeof(SSignature) + 32);
    for (const auto &block : layer->blocks)
      m_stats.bytes += block.sources.capacity() * 16;
  }
  for (const SSource &source : m_sources)
    m_stats.bytes += sizeof(SSource) + source.real.capacity() * sizeof(CLink *);
}

CFastLayerPlan::~CFastLayerPlan() = default;

void CFastLayerPlan::BuildLayer(SLayer &layer) {
  const size_t count = layer.neurons.size();
  layer.before.assign(count, 0.0);

  // Group the plain neurons with input links by their source sequence.
  std::unordered_map<uint64_t, std::vector<std::vector<uint32_t>>> groups;
  for (size_t i = 0; i < count; ++i) {
    CNeuron *neuron = layer.neurons[i];
    layer.links += neuron->m_inputLinks.size();
    if (!layer.fastIn[i] || neuron->m_neuronType == NT_INPUT || neuron->m_inputLinks.empty()) {
      layer.others.push_back(uint32_t(i));
      continue;
    }
    uint64_t hash = neuron->m_inputLinks.size();
    for (const CLink *link : neuron->m_inputLinks)
      hash = (hash ^ std::bit_cast<uintptr_t>(link->m_sourceNeuron)) * 0x100000001b3ull;
    auto &candidates = groups[hash];
    std::vector<uint32_t> *group = nullptr;
    for (auto &candidate : candidates) {
      const auto &a = layer.neurons[candidate.front()]->m_inputLinks;
      const auto &b = neuron->m_inputLinks;
      if (a.size() == b.size() &&
          std::equal(a.begin(), a.end(), b.begin(), [](const CLink *x, const CLink *y) {
            return x->m_sourceNeuron == y->m_sourceNeuron;
          })) {
        group = &candidate;
        break;
      }
    }
    if (!group) {
      candidates.emplace_back();
      group = &candidates.back();
    }
    group->push_back(uint32_t(i));
  }
  // Stable order of groups: by their first member.
  std::vector<std::vector<uint32_t>> ordered;
  for (auto &[hash, candidates] : groups)
    for (auto &candidate : candidates)
      ordered.push_back(std::move(candidate));
  std::sort(ordered.begin(), ordered.end(),
            [](const auto &a, const auto &b) { return a.front() < b.front(); });

  // A few neurons of equal sources are rows: a tile would sum mostly
  // padding for them. But a layer whose neurons all read the same many
  // sources (the last layer of a big fully connected net, however few its
  // neurons) is one block: the padding costs little next to the layer
  // before it, and the backward walk then goes through the plan for every
  // link of that layer, which is what copies of the net that share its
  // links need.
  const bool loneBlock =
      ordered.size() == 1 &&
      layer.neurons[ordered.front().front()]->m_inputLinks.size() >= kMinLoneBlockSources;
  const size_t minDense = loneBlock ? 1 : kMinDenseMembers;
  size_t tileWeightCount = 0, rowWeightCount = 0;
  for (const auto &group : ordered) {
    const size_t k = layer.neurons[group.front()]->m_inputLinks.size();
    if (group.size() < minDense)
      rowWeightCount += k * group.size();
    else
      tileWeightCount += k * kLanes * ((group.size() + kLanes - 1) / kLanes);
  }
  layer.tileWeights.reserve(tileWeightCount);
  layer.rowWeights.reserve(rowWeightCount);
  layer.rowSources.reserve(rowWeightCount);
  for (const auto &group : ordered) {
    const auto &links = layer.neurons[group.front()]->m_inputLinks;
    const size_t k = links.size();
    if (group.size() < minDense) {
      for (uint32_t n : group) {
        SLayer::SRow row{n, layer.rowWeights.size(), k};
        layer.slots.push_back({n, kNone, false, row.first, 1, nullptr});
        for (const CLink *link : layer.neurons[n]->m_inputLinks) {
          layer.rowWeights.push_back(link->GetOwnWeight());
          layer.rowSources.push_back(&link->m_sourceNeuron->m_output);
        }
        layer.rows.push_back(row);
      }
      continue;
    }
    SLayer::SBlock block;
    for (const CLink *link : links)
      block.sources.push_back(&link->m_sourceNeuron->m_output);
    block.values.assign(k, 0.0);
    block.nonZero.assign(k, 0);
    const uint32_t blockIndex = uint32_t(layer.blocks.size());
    block.firstTile = uint32_t(layer.tiles.size());
    block.tileCount = uint32_t((group.size() + kLanes - 1) / kLanes);
    block.members = uint32_t(group.size());
    layer.blocks.push_back(std::move(block));
    for (size_t start = 0; start < group.size(); start += kLanes) {
      SLayer::STile tile{};
      tile.block = blockIndex;
      tile.weights = layer.tileWeights.size();
      layer.tileWeights.resize(tile.weights + k * kLanes, 0.0);
      tile.used = uint32_t(std::min<size_t>(kLanes, group.size() - start));
      for (uint32_t lane = 0; lane < kLanes; ++lane) {
        size_t member = start + lane;
        if (member >= group.size()) {
          tile.lanes[lane] = uint32_t(count); // padding
          continue;
        }
        uint32_t n = group[member];
        tile.lanes[lane] = n;
        layer.slots.push_back({n, blockIndex, true, tile.weights + lane, kLanes, nullptr});
        const auto &own = layer.neurons[n]->m_inputLinks;
        for (size_t j = 0; j < k; ++j)
          layer.tileWeights[tile.weights + j * kLanes + lane] = own[j]->GetOwnWeight();
      }
      m_stats.denseLinks += k * std::min<size_t>(kLanes, group.size() - start);
      m_stats.compiledLinks += k * std::min<size_t>(kLanes, group.size() - start);
      layer.tiles.push_back(tile);
    }
  }
  for (const auto &row : layer.rows)
    m_stats.compiledLinks += row.count;
  PointSlotsAtSources(layer);

  // Units: tiles, runs of rows, runs of the other neurons.
  for (size_t t = 0; t < layer.tiles.size(); ++t)
    layer.units.push_back({SLayer::UK_TILE, uint32_t(t), uint32_t(t + 1)});
  for (size_t r = 0; r < layer.rows.size();) {
    size_t end = r, work = 0;
    while (end < layer.rows.size() && (end == r || work < kLinksPerRowChunk))
      work += layer.rows[end++].count;
    layer.units.push_back({SLayer::UK_ROWS, uint32_t(r), uint32_t(end)});
    r = end;
  }
  for (size_t o = 0; o < layer.others.size(); o += kNeuronsPerChunk)
    layer.units.push_back({SLayer::UK_NEURONS, uint32_t(o),
                           uint32_t(std::min(layer.others.size(), o + kNeuronsPerChunk))});
  NoteSkippableWeights(layer);
  layer.inputsOnly = true;
  for (size_t i = 0; i < count; ++i) {
    const CNeuron &neuron = *layer.neurons[i];
    if (!layer.fastIn[i] || neuron.m_neuronType != NT_INPUT || HasInputs(neuron))
      layer.inputsOnly = false;
  }
}

//===----------------------------------------------------------------------===//
// Checking and refreshing
//===----------------------------------------------------------------------===//

bool CFastLayerPlan::NeuronsUnchanged() const {
  for (const auto &layer : m_layers) {
    if (layer->neurons.size() != layer->list->GetCount())
      return false;
    for (size_t i = 0; i < layer->neurons.size(); ++i) {
      if (i + kNeuronPrefetch < layer->neurons.size())
        PrefetchNeuron(layer->neurons[i + kNeuronPrefetch]);
      if (!(SSignature::Of(*layer->neurons[i]) == layer->signatures[i]))
        return false;
    }
  }
  return true;
}

void CFastLayerPlan::RefreshWeights() {
  UnshareWeights();
  m_weightEpoch = kv_linkwatch::g_weights.Arm();
  for (auto &layer : m_layers) {
    for (const SLayer::SWeightSlot &slot : layer->slots) {
      const auto &links = layer->neurons[slot.neuron]->m_inputLinks;
      double *weights =
          (slot.dense ? layer->tileWeights.data() : layer->rowWeights.data()) + slot.base;
      for (size_t k = 0; k < links.size(); ++k)
        if (!IsOwnedRow(*layer, slot.block, k))
          weights[k * slot.stride] = links[k]->GetOwnWeight();
    }
    NoteSkippableWeights(*layer);
  }
}

bool CFastLayerPlan::Refresh() {
  UnshareWeights();
  // A changed link may change what can be walked: walks are built again.
  ResetBackward();
  m_linkEpoch = kv_linkwatch::g_links.Arm();
  m_weightEpoch = kv_linkwatch::g_weights.Arm();
  // One visit per compiled link: still plain, still from the compiled
  // source, and its weight copied.
  for (auto &layer : m_layers) {
    for (const SLayer::SWeightSlot &slot : layer->slots) {
      const auto &links = layer->neurons[slot.neuron]->m_inputLinks;
      double *weights =
          (slot.dense ? layer->tileWeights.data() : layer->rowWeights.data()) + slot.base;
      const double *const *sources = slot.sources;
      for (size_t k = 0; k < links.size(); ++k) {
        const CLink *link = links[k];
        if (!IsPlainLink(link) || sources[k] != &link->m_sourceNeuron->m_output)
          return false;
        if (!IsOwnedRow(*layer, slot.block, k))
          weights[k * slot.stride] = link->GetOwnWeight();
      }
    }
    NoteSkippableWeights(*layer);
  }
  // Walked sources feed later layers only, so their links are never
  // loop-backs: with FD_WALKED every loop-back link is transported.
  if (m_deferral != FD_ALL)
    for (auto &layer : m_layers)
      for (auto &[link, source] : layer->loopBacks)
        if (link->m_sourceNeuron != source || !SameBits(link->GetCurrentValue(), source->m_output))
          m_primed = false;
  return true;
}

bool CFastLayerPlan::Prepare() {
  if (!NeuronsUnchanged())
    return false;
  if (m_sharesLinks)
    return true; // its weights are its own; it reads no link
  if (kv_linkwatch::g_links.Epoch() != m_linkEpoch)
    return Refresh();
  if (kv_linkwatch::g_weights.Epoch() != m_weightEpoch)
    RefreshWeights();
  return true;
}

CFastLayerPlan::SLayer *CFastLayerPlan::FindLayer(const CNeuronLayer &list) {
  for (auto &layer : m_layers)
    if (layer->list == &list)
      return layer.get();
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Runs in shares
//===----------------------------------------------------------------------===//

namespace {

/// The number of threads a pool run on \p threads threads gets.
int PoolThreads(int threads) { return std::min(threads, GetThinkLayerPool().GetThreadCount()); }

/// The shares of a block run of \p work on at most \p threads threads and
/// \p items items (1: in the calling thread).
size_t BlockShares(size_t work, int threads, size_t items) {
  return std::max<size_t>(1, std::min({size_t(PoolThreads(threads)), items,
                                       work / kMinShareWork}));
}

/// Makes \p shares hold one chunk of \p layer per thread of a pool run on
/// \p threads threads; the chunks cut the items whose work is \p work into
/// contiguous ranges of about equal work (a thread may get an empty one).
void BuildShares(CFastLayerPlan &plan, CFastLayerPlan::SLayer &layer,
                 CFastLayerPlan::SLayer::SShares &shares, const std::vector<size_t> &work,
                 int threads) {
  shares.threads = threads;
  shares.chunks.clear();
  shares.list.RemoveAll();
  auto add = [&](size_t first, size_t end) {
    auto chunk = std::make_unique<SChunk>();
    chunk->plan = &plan;
    chunk->layer = &layer;
    chunk->first = first;
    chunk->end = end;
    shares.list.AddTail(chunk.get());
    shares.chunks.push_back(std::move(chunk));
  };
  SplitByWork(work, size_t(threads), add);
  while (shares.chunks.size() < size_t(threads))
    add(0, 0);
  shares.list.UpdateSnapshot();
}

/// Makes \p pieces hold the items 0 .. \p count - 1 of \p layer in chunks
/// of \p perPiece items, for balanced runs (built once: the pieces do not
/// depend on the thread count).
void BuildPieces(CFastLayerPlan &plan, CFastLayerPlan::SLayer &layer,
                 CFastLayerPlan::SLayer::SShares &pieces, size_t count, size_t perPiece) {
  pieces.threads = 0;
  pieces.chunks.clear();
  pieces.list.RemoveAll();
  for (size_t first = 0; first < count; first += perPiece) {
    auto chunk = std::make_unique<SChunk>();
    chunk->plan = &plan;
    chunk->layer = &layer;
    chunk->first = first;
    chunk->end = std::min(count, first + perPiece);
    pieces.list.AddTail(chunk.get());
    pieces.chunks.push_back(std::move(chunk));
  }
  pieces.list.UpdateSnapshot();
}

} // namespace

void CFastLayerPlan::BuildUnitShares(SLayer &layer, int threads) {
  std::vector<size_t> work;
  work.reserve(layer.units.size());
  for (const SLayer::SUnit &unit : layer.units) {
    size_t w = 0;
    switch (unit.kind) {
    case SLayer::UK_TILE:
      for (uint32_t t = unit.first; t < unit.end; ++t)
        w += (layer.blocks[layer.tiles[t].block].values.size() + kNeuronWork) * kLanes;
      break;
    case SLayer::UK_ROWS:
      for (uint32_t r = unit.first; r < unit.end; ++r)
        w += layer.rows[r].count + kNeuronWork;
      break;
    case SLayer::UK_NEURONS:
      for (uint32_t o = unit.first; o < unit.end; ++o)
        w += layer.neurons[layer.others[o]]->m_inputLinks.size() + kNeuronWork;
      break;
    }
    work.push_back(w);
  }
  BuildShares(*this, layer, layer.unitShares, work, threads);
  layer.sums.assign(layer.neurons.size(), 0.0);
  // The neurons that the units sum for, and their links.
  size_t summed = layer.rows.size(), summedLinks = 0;
  for (const SLayer::SRow &row : layer.rows)
    summedLinks += row.count;
  for (const SLayer::STile &tile : layer.tiles) {
    const size_t lanes = size_t(std::count_if(std::begin(tile.lanes), std::end(tile.lanes),
                                              [&](uint32_t n) { return n < layer.neurons.size(); }));
    summed += lanes;
    summedLinks += lanes * layer.blocks[tile.block].values.size();
  }
  layer.callerFinishes = summed != 0 && summedLinks >= kCallerFinishLinks * summed;
}

void CFastLayerPlan::BuildOutputShares(SLayer &layer, int threads) {
  std::vector<size_t> work;
  work.reserve(layer.neurons.size());
  for (const CNeuron *neuron : layer.neurons)
    work.push_back(neuron->m_outputLinks.size() + kNeuronWork);
  BuildShares(*this, layer, layer.outputShares, work, threads);
}

//===----------------------------------------------------------------------===//
// Pass 1
//===----------------------------------------------------------------------===//

void CFastLayerPlan::GatherBlocks(SLayer &layer) {
  const bool skippable = layer.skippableWeights && RoundsToNearest();
  for (auto &block : layer.blocks) {
    const size_t k = block.sources.size();
    const double *const *sources = block.sources.data();
    double *values = block.values.data();
    if (!skippable) {
      block.skipZeros = false;
      for (size_t j = 0; j < k; ++j)
        values[j] = *sources[j];
      continue;
    }
    uint32_t *at = block.nonZero.data();
    size_t n = 0;
    for (size_t j = 0; j < k; ++j) {
      const double v = *sources[j];
      values[j] = v;
      at[n] = uint32_t(j);
      n += v != 0.0;
    }
    block.nonZeroCount = n;
    // Worth the indirection from one zero value in eight on.
    block.skipZeros = n * 8 <= k * 7;
  }
}

/// Computes the input sums of the dense and row neurons of the units
/// \p first .. \p end - 1 of \p layer, handing each to \p sum(neuron index,
/// value), and the activations of the layer's other neurons of those units.
template <class SumFn>
void CFastLayerPlan::ForEachUnitSum(SLayer &layer, size_t first, size_t end, SumFn &&sum) {
  for (size_t u = first; u < end; ++u) {
    const SLayer::SUnit &unit = layer.units[u];
    switch (unit.kind) {
    case SLayer::UK_TILE:
      for (uint32_t t = unit.first; t < unit.end; ++t) {
        const SLayer::STile &tile = layer.tiles[t];
        const SLayer::SBlock &block = layer.blocks[tile.block];
        alignas(32) double out[kLanes];
        if (block.skipZeros)
          g_sparseTileSums(layer.Weights() + tile.weights, block.values.data(),
                           block.nonZero.data(), block.nonZeroCount, out);
        else
          g_tileSums(layer.Weights() + tile.weights, block.values.data(),
                     block.values.size(), out);
        for (uint32_t lane = 0; lane < kLanes; ++lane)
          if (tile.lanes[lane] < layer.neurons.size())
            sum(tile.lanes[lane], out[lane]);
      }
      break;
    case SLayer::UK_ROWS:
      for (uint32_t r = unit.first; r < unit.end; ++r) {
        const SLayer::SRow &row = layer.rows[r];
        const double *w = layer.rowWeights.data() + row.first;
        const double *const *v = layer.rowSources.data() + row.first;
        double total = 0.0;
        for (size_t k = 0; k < row.count; ++k)
          total += w[k] * *v[k];
        sum(row.neuron, total);
      }
      break;
    case SLayer::UK_NEURONS:
      for (uint32_t o = unit.first; o < unit.end; ++o) {
        if (o + kNeuronPrefetch < layer.others.size())
          PrefetchNeuron(layer.neurons[layer.others[o + kNeuronPrefetch]]);
        uint32_t n = layer.others[o];
        CNeuron &neuron = *layer.neurons[n];
        if (layer.fastIn[n])
          FinishActivation(neuron, 0.0);
        else
          neuron.CalcActivation();
      }
      break;
    }
  }
}

void CFastLayerPlan::RunUnits(SLayer &layer, size_t first, size_t end) {
  ForEachUnitSum(layer, first, end,
                 [&](uint32_t n, double sum) { FinishActivation(*layer.neurons[n], sum); });
}

void CFastLayerPlan::RunSums(SLayer &layer, size_t first, size_t end) {
  double *sums = layer.sums.data();
  ForEachUnitSum(layer, first, end, [sums](uint32_t n, double sum) { sums[n] = sum; });
}

void CFastLayerPlan::FinishUnits(SLayer &layer) {
  const double *sums = layer.sums.data();
  for (const SLayer::SUnit &unit : layer.units) {
    switch (unit.kind) {
    case SLayer::UK_TILE:
      for (uint32_t t = unit.first; t < unit.end; ++t)
        for (uint32_t n : layer.tiles[t].lanes)
          if (n < layer.neurons.size())
            FinishActivation(*layer.neurons[n], sums[n]);
      break;
    case SLayer::UK_ROWS:
      for (uint32_t r = unit.first; r < unit.end; ++r)
        FinishActivation(*layer.neurons[layer.rows[r].neuron], sums[layer.rows[r].neuron]);
      break;
    case SLayer::UK_NEURONS:
      break; // computed by the pool threads
    }
  }
}

void CFastLayerPlan::RunActivations(SLayer &layer, CGraphObjList *collected, bool trackWinner,
                                    double &maxActivation, CNeuron *&winner, int threads) {
  if (collected)
    for (size_t i = 0; i < layer.neurons.size(); ++i)
      layer.before[i] = layer.neurons[i]->m_act;
  GatherBlocks(layer);
  threads = PoolThreads(threads);
  if (threads > 1 && layer.links >= kMinParallelWork && layer.units.size() > 1) {
    if (layer.unitShares.threads != threads)
      BuildUnitShares(layer, threads);
    GetThinkLayerPool().ProcessInShares(&layer.unitShares.list, nullptr, FPK_ACTIVATIONS,
                                        threads);
    if (layer.callerFinishes)
      FinishUnits(layer);
  } else {
    RunUnits(layer, 0, layer.units.size());
  }

  if (!collected && !trackWinner)
    return;
  for (size_t i = 0; i < layer.neurons.size(); ++i) {
    CNeuron *neuron = layer.neurons[i];
    if (collected && Changed(layer.before[i], neuron->m_act))
      collected->push_back(neuron);
    if (trackWinner && neuron->m_act > maxActivation) {
      maxActivation = neuron->m_act;
      winner = neuron;
    }
  }
}

//===----------------------------------------------------------------------===//
// Pass 2
//===----------------------------------------------------------------------===//

void CFastLayerPlan::RunOutputRange(SLayer &layer, size_t first, size_t end) {
  for (size_t i = first; i < end; ++i) {
    if (i + kNeuronPrefetch < end)
      PrefetchNeuron(layer.neurons[i + kNeuronPrefetch]);
    CNeuron &neuron = *layer.neurons[i];
    if (!layer.fastOut[i]) {
      neuron.CalcOutput();
      continue;
    }
    FireNeuron(layer, i);
  }
}

bool CFastLayerPlan::RunInputPasses(SLayer &layer) {
  if (!layer.inputsOnly)
    return false;
  for (size_t i = 0; i < layer.neurons.size(); ++i) {
    if (i + kNeuronPrefetch < layer.neurons.size())
      PrefetchNeuron(layer.neurons[i + kNeuronPrefetch]);
    CNeuron &neuron = *layer.neurons[i];
    FinishActivation(neuron, 0.0);
    if (!layer.fastOut[i])
      neuron.CalcOutput();
    else
      FireNeuron(layer, i);
  }
  return true;
}

double CFastLayerPlan::FireNeuron(SLayer &layer, size_t i) {
  CNeuron &neuron = *layer.neurons[i];
  const double out = FireOutput(neuron);
  const uint32_t s = layer.sourceIndex[i];
  if (s == kNone || !Defers(m_sources[s])) {
    CLink::TransportAll(neuron.m_outputLinks, out);
  } else {
    SSource &source = m_sources[s];
    CLink::TransportAll(source.real, out);
    source.previousOutput = neuron.m_output;
    ++source.steps;
    if (out != 0.0)
      source.sinceNonZero = 0;
    else if (source.sinceNonZero != kNever)
      ++source.sinceNonZero;
  }
  neuron.m_output = out;
  return out;
}

void CFastLayerPlan::RunOutputs(SLayer &layer, CGraphObjList *collected, int threads) {
  if (collected)
    for (size_t i = 0; i < layer.neurons.size(); ++i)
      layer.before[i] = layer.neurons[i]->m_output;
  size_t work = layer.transports;
  if (m_deferral == FD_ALL)
    work = layer.realTransports;
  else if (m_deferral == FD_WALKED)
    work -= layer.walkedDeferred;
  threads = PoolThreads(threads);
  if (threads > 1 && work >= kMinParallelWork && layer.neurons.size() > 1) {
    if (layer.outputShares.threads != threads)
      BuildOutputShares(layer, threads);
    GetThinkLayerPool().ProcessInShares(&layer.outputShares.list, nullptr, FPK_OUTPUTS, threads);
  } else {
    RunOutputRange(layer, 0, layer.neurons.size());
  }
  if (collected)
    for (size_t i = 0; i < layer.neurons.size(); ++i)
      if (Changed(layer.before[i], layer.neurons[i]->m_output))
        collected->push_back(layer.neurons[i]);
}

void CFastLayerPlan::ProcessChunk(CObject *element, int64_t kind) {
  if (kind == FPK_PIPELINE) {
    COrderedPipeline::ProcessShare(element);
    return;
  }
  auto *chunk = static_cast<SChunk *>(element);
  if (kind == FPK_BLOCK_SUMS) {
    chunk->plan->RunBlockSums(*chunk->layer, chunk->first, chunk->end);
    return;
  }
  if (kind == FPK_BLOCK_NEURONS) {
    chunk->plan->RunBlockNeurons(*chunk->layer, chunk->first, chunk->end, true);
    StreamFence();
    return;
  }
  if (kind == FPK_BLOCK_UNITS) {
    chunk->plan->RunBlockUnits(*chunk->layer, chunk->first, chunk->end, true);
    StreamFence();
    return;
  }
  if (kind == FPK_BLOCK_ROWS) {
    chunk->plan->WalkBlockRows(*chunk->walk, chunk->first, chunk->end);
    return;
  }
  if (kind == FPK_BLOCK_TILES) {
    chunk->plan->WalkBlockTiles(*chunk->walk, chunk->first, chunk->end, chunk->scratch);
    return;
  }
  if (kind == FPK_WALK_ERRORS) {
    chunk->plan->GatherWalkErrors(*chunk->walk, chunk->first, chunk->end);
    return;
  }
  if (kind == FPK_STEP_LINKS) {
    chunk->plan->StepLinkRows(*chunk->walk, chunk->first, chunk->end);
    return;
  }
  if (kind == FPK_SYNC_LINKS) {
    chunk->plan->SyncSources(chunk->first, chunk->end);
    return;
  }
  if (kind == FPK_BACKWARD) {
    chunk->plan->WalkBackwardShare(*chunk->walk, chunk->first, chunk->end);
    return;
  }
  SLayer &layer = *chunk->layer;
  if (kind != FPK_ACTIVATIONS)
    chunk->plan->RunOutputRange(layer, chunk->first, chunk->end);
  else if (layer.callerFinishes)
    chunk->plan->RunSums(layer, chunk->first, chunk->end);
  else
    chunk->plan->RunUnits(layer, chunk->first, chunk->end);
}

//===----------------------------------------------------------------------===//
// Pattern blocks
//===----------------------------------------------------------------------===//

bool CFastLayerPlan::BuildBlockIndex() {
  std::unordered_map<const double *, uint32_t> rows;
  size_t global = 0;
  for (auto &layer : m_layers) {
    layer->firstGlobal = global;
    for (CNeuron *neuron : layer->neurons)
      rows.emplace(&neuron->m_output, uint32_t(global++));
  }
  auto find = [&](const double *source, uint32_t &row) {
    auto it = rows.find(source);
    if (it == rows.end())
      return false;
    row = it->second;
    return true;
  };
  for (auto &layer : m_layers) {
    for (auto &block : layer->blocks) {
      block.sourceRows.resize(block.sources.size());
      for (size_t k = 0; k < block.sources.size(); ++k)
        if (!find(block.sources[k], block.sourceRows[k]))
          return false;
      block.neighbourSources = true;
      for (size_t k = 1; k < block.sourceRows.size(); ++k)
        if (block.sourceRows[k] != block.sourceRows[0] + k)
          block.neighbourSources = false;
      block.neighbourTargets = true;
      const uint32_t first = layer->tiles[block.firstTile].lanes[0];
      for (uint32_t m = 0; m < block.members; ++m)
        if (layer->tiles[block.firstTile + m / kLanes].lanes[m % kLanes] != first + m)
          block.neighbourTargets = false;
    }
    layer->rowSourceRows.resize(layer->rowSources.size());
    for (size_t k = 0; k < layer->rowSources.size(); ++k)
      if (!find(layer->rowSources[k], layer->rowSourceRows[k]))
        return false;
  }
  return true;
}

bool CFastLayerPlan::CanRunBlocks() {
  if (!m_primed)
    return false;
  if (m_blockable < 0) {
    bool ok = true;
    for (size_t l = 0; l < m_layers.size() && ok; ++l) {
      const SLayer &layer = *m_layers[l];
      ok = layer.loopBacks.empty() && layer.realTransports == 0 &&
           std::all_of(layer.fastIn.begin(), layer.fastIn.end(), [](uint8_t f) { return f; }) &&
           std::all_of(layer.fastOut.begin(), layer.fastOut.end(), [](uint8_t f) { return f; });
      // Patterns are applied to the input layer only.
      for (size_t i = 0; i < layer.neurons.size() && ok && l > 0; ++i)
        ok = layer.neurons[i]->m_neuronType != NT_INPUT;
    }
    m_blockable = ok && BuildBlockIndex() ? 1 : 0;
  }
  return m_blockable == 1;
}

void CFastLayerPlan::BeginBlock(size_t patterns) {
  ++m_blockCount;
  m_blockPatterns = patterns;
  m_blockStride = (patterns + 3) / 4 * 4;
  size_t neurons = 0;
  for (auto &layer : m_layers) {
    neurons += layer->neurons.size();
    // Neurons without a sum unit keep 0 in blockSums.
    const size_t size = layer->neurons.size() * m_blockStride;
    if (layer->blockSums.size() != size) {
      layer->blockSums.assign(size, 0.0);
    }
    for (auto &block : layer->blocks)
      if (!block.neighbourSources)
        block.blockValues.resize(block.sources.size() * m_blockStride);
  }
  // Every pattern's values are written before they are read; padding
  // patterns stay 0.
  const size_t size = neurons * m_blockStride;
  if (m_blockOutputs.size() != size) {
    m_blockOutputs.assign(size, 0.0);
    m_blockErrors.assign(size, 0.0);
    m_blockActs.assign(size, 0.0);
    m_blockNetInputs.assign(size, 0.0);
  } else if (patterns < m_blockStride) {
    for (size_t i = 0; i < neurons; ++i)
      for (size_t p = patterns; p < m_blockStride; ++p) {
        m_blockOutputs[i * m_blockStride + p] = 0.0;
        m_blockErrors[i * m_blockStride + p] = 0.0;
      }
  }
  m_blockWinners.assign(patterns, nullptr);
}

void CFastLayerPlan::StoreBlockPattern(SLayer &layer, size_t pattern) {
  double *outputs = m_blockOutputs.data() + layer.firstGlobal * m_blockStride;
  for (size_t i = 0; i < layer.neurons.size(); ++i) {
    outputs[i * m_blockStride + pattern] = layer.neurons[i]->m_output;
    m_blockActs[(layer.firstGlobal + i) * m_blockStride + pattern] = layer.neurons[i]->m_act;
    m_blockNetInputs[(layer.firstGlobal + i) * m_blockStride + pattern] =
        layer.neurons[i]->m_netInput;
  }
}

void CFastLayerPlan::LoadBlockPattern(SLayer &layer, size_t pattern) {
  for (size_t i = 0; i < layer.neurons.size(); ++i)
    LoadBlockNeuron(layer, i, pattern);
}

namespace {
/// Puts the activation, net input and output at \p at of the arrays into
/// \p neuron.
void LoadNeuronState(CNeuron &neuron, const double *acts, const double *netInputs,
                     const double *outputs, size_t at) {
  neuron.m_act = acts[at];
  neuron.m_netInput = netInputs[at];
  neuron.m_output = outputs[at];
}
} // namespace

void CFastLayerPlan::LoadBlockNeuron(SLayer &layer, size_t i, size_t pattern) {
  CNeuron &neuron = *layer.neurons[i];
  if (m_handed && &layer == m_apart->output) {
    LoadNeuronState(neuron, m_handed->outActs.data(), m_handed->outNetInputs.data(),
                    m_handed->outOutputs.data(), i * kBlockPatterns + pattern);
    return;
  }
  LoadNeuronState(neuron, m_blockActs.data(), m_blockNetInputs.data(), m_blockOutputs.data(),
                  (layer.firstGlobal + i) * m_blockStride + pattern);
}

double *CFastLayerPlan::GetBlockErrors(SLayer &layer) {
  return m_blockErrors.data() + layer.firstGlobal * m_blockStride;
}

void CFastLayerPlan::StoreBlockErrors(SLayer &layer, size_t pattern) {
  double *errors = GetBlockErrors(layer);
  size_t stride = m_blockStride;
  if (m_kept && m_kept->active) {
    const SBlockValues &values = m_kept->blocks[pattern / kBlockPatterns];
    errors = values.errors + layer.firstGlobal * kBlockPatterns;
    stride = kBlockPatterns;
    pattern %= kBlockPatterns;
  }
  for (size_t i = 0; i < layer.neurons.size(); ++i)
    errors[i * stride + pattern] = layer.neurons[i]->m_errorSignal;
}

size_t CFastLayerPlan::CountNeurons() const {
  size_t neurons = 0;
  for (const auto &layer : m_layers)
    neurons += layer->neurons.size();
  return neurons;
}

size_t CFastLayerPlan::GetKeptBlockCount(int threads) const {
  constexpr size_t kKeptBytes = size_t(64) << 20;
  const size_t perBlock = std::max<size_t>(
      1, SKeptBlocks::kArrays * CountNeurons() * kBlockPatterns * sizeof(double));
  const size_t each = size_t(std::max(threads, 1));
  const size_t blocks = std::min(kKeptBytes / perBlock, 8 * each);
  // A net too large for a block per thread shares each block's layers out.
  return blocks < each ? 1 : blocks;
}

void CFastLayerPlan::KeepBlocks(size_t patterns) {
  if (!m_kept)
    m_kept = std::make_unique<SKeptBlocks>();
  SKeptBlocks &kept = *m_kept;
  const size_t neurons = CountNeurons();
  const size_t blocks = (patterns + kBlockPatterns - 1) / kBlockPatterns;
  const size_t each = neurons * kBlockPatterns;
  constexpr size_t kArrays = SKeptBlocks::kArrays;
  // The blocks start on cache lines (a neuron's values fill whole lines):
  // blocks run apart stream them out a line at a time.
  constexpr size_t kLine = 64 / sizeof(double);
  if (kept.storage.size() < blocks * kArrays * each + kLine)
    kept.storage.assign(blocks * kArrays * each + kLine, 0.0);
  const uintptr_t address = reinterpret_cast<uintptr_t>(kept.storage.data());
  const size_t skip = (kLine - address / sizeof(double) % kLine) % kLine;
  kept.blocks.resize(blocks);
  for (size_t b = 0; b < blocks; ++b) {
    SBlockValues &values = kept.blocks[b];
    double *base = kept.storage.data() + skip + b * kArrays * each;
    values.patterns = std::min(patterns - b * kBlockPatterns, kBlockPatterns);
    values.stride = kBlockPatterns;
    values.outputs = base;
    values.acts = base + each;
    values.netInputs = base + 2 * each;
    values.errors = base + 3 * each;
    // A partial block's padding patterns hold 0 (the sums read their error
    // terms).
    for (size_t g = 0; values.patterns < kBlockPatterns && g < neurons; ++g)
      for (double *array : {values.outputs, values.errors})
        std::fill(array + g * kBlockPatterns + values.patterns, array + (g + 1) * kBlockPatterns,
                  0.0);
  }
  kept.active = true;
}

void CFastLayerPlan::EndKeptBlocks() {
  if (m_kept)
    m_kept->active = false;
}

void CFastLayerPlan::KeepOwnBlock(size_t block) {
  if (!m_kept || !m_kept->active)
    return;
  const SBlockValues &values = m_kept->blocks[block];
  const size_t neurons = CountNeurons();
  for (size_t g = 0; g < neurons; ++g)
    for (auto [from, to] : {std::pair{m_blockOutputs.data(), values.outputs},
                            std::pair{m_blockActs.data(), values.acts},
                            std::pair{m_blockNetInputs.data(), values.netInputs}})
      std::copy_n(from + g * m_blockStride, m_blockPatterns, to + g * kBlockPatterns);
}

namespace {
/// The sums over a block of \p patterns patterns of the neurons of unit
/// \p unit of \p layer: neuron i's sum of pattern p goes to
/// sums[i * stride + p]. Tiles go through the block kernel, which reads the
/// values of dense block b's sources where \p sourceValues(b) says; rows
/// read the plan's neurons' values in \p outputs (plan neuron g, pattern p at
/// outputs[g * stride + p]).
template <class SourceValues>
void SumBlockUnit(const CFastLayerPlan::SLayer &layer, const CFastLayerPlan::SLayer::SUnit &unit,
                  SourceValues &&sourceValues, const double *outputs, double *sums, size_t stride,
                  size_t patterns) {
  using SLayer = CFastLayerPlan::SLayer;
  if (unit.kind == SLayer::UK_TILE) {
    for (uint32_t t = unit.first; t < unit.end; ++t) {
      const SLayer::STile &tile = layer.tiles[t];
      const SLayer::SBlock &block = layer.blocks[tile.block];
      alignas(64) double out[kLanes * CFastLayerPlan::kBlockPatterns];
      BlockTileSums(layer.Weights() + tile.weights, sourceValues(block),
                    block.sources.size(), stride, tile.used, out);
      for (uint32_t lane = 0; lane < tile.used; ++lane) {
        double *to = sums + size_t(tile.lanes[lane]) * stride;
        for (size_t p = 0; p < stride; ++p)
          to[p] = out[p * kLanes + lane];
      }
    }
  } else if (unit.kind == SLayer::UK_ROWS) {
    for (uint32_t r = unit.first; r < unit.end; ++r) {
      const SLayer::SRow &row = layer.rows[r];
      const double *w = layer.rowWeights.data() + row.first;
      const uint32_t *v = layer.rowSourceRows.data() + row.first;
      for (size_t p = 0; p < patterns; ++p) {
        double total = 0.0;
        for (size_t k = 0; k < row.count; ++k)
          total += w[k] * outputs[size_t(v[k]) * stride + p];
        sums[size_t(row.neuron) * stride + p] = total;
      }
    }
  }
}

/// Copies the values of the sources of dense block \p block, which are not
/// neighbours, from \p outputs (plan neuron g at outputs[g * stride]) to
/// \p to, \p stride values per source.
void GatherSources(const CFastLayerPlan::SLayer::SBlock &block, const double *outputs,
                   size_t stride, double *to) {
  for (size_t k = 0; k < block.sources.size(); ++k)
    std::memcpy(to + k * stride, outputs + size_t(block.sourceRows[k]) * stride,
                stride * sizeof(double));
}

/// Calls \p fn(i, summed) for the neurons i of unit \p unit of \p layer in
/// unit order; \p summed says whether the unit gave them sums (tiles and
/// rows) or not (neurons without a sum unit).
template <class Fn>
void ForEachUnitNeuron(const CFastLayerPlan::SLayer &layer,
                       const CFastLayerPlan::SLayer::SUnit &unit, Fn &&fn) {
  using SLayer = CFastLayerPlan::SLayer;
  switch (unit.kind) {
  case SLayer::UK_TILE:
    for (uint32_t t = unit.first; t < unit.end; ++t)
      for (uint32_t lane = 0; lane < layer.tiles[t].used; ++lane)
        fn(layer.tiles[t].lanes[lane], true);
    break;
  case SLayer::UK_ROWS:
    for (uint32_t r = unit.first; r < unit.end; ++r)
      fn(layer.rows[r].neuron, true);
    break;
  case SLayer::UK_NEURONS:
    for (uint32_t o = unit.first; o < unit.end; ++o)
      fn(layer.others[o], false);
    break;
  }
}
} // namespace

void CFastLayerPlan::RunBlockSums(SLayer &layer, size_t first, size_t end) {
  for (size_t u = first; u < end; ++u)
    RunBlockUnitSums(layer, u);
}

void CFastLayerPlan::RunBlockUnitSums(SLayer &layer, size_t u) {
  SumBlockUnit(
      layer, layer.units[u], [](const SLayer::SBlock &block) { return block.blockX; },
      m_blockOutputs.data(), layer.blockSums.data(), m_blockStride, m_blockPatterns);
}

void CFastLayerPlan::RunBlockUnits(SLayer &layer, size_t first, size_t end, bool stream) {
  for (size_t u = first; u < end; ++u) {
    RunBlockUnitSums(layer, u);
    // The unit's neurons have their sums: their passes over the block.
    ForEachUnitNeuron(layer, layer.units[u],
                      [&](uint32_t i, bool) { RunBlockNeuron(layer, i, stream); });
  }
}

void CFastLayerPlan::PrepareBlockSources(SLayer &layer) {
  const size_t stride = m_blockStride;
  for (auto &block : layer.blocks) {
    if (block.neighbourSources) {
      block.blockX = m_blockOutputs.data() + size_t(block.sourceRows.front()) * stride;
      continue;
    }
    GatherSources(block, m_blockOutputs.data(), stride, block.blockValues.data());
    block.blockX = block.blockValues.data();
  }
}

void CFastLayerPlan::RunBlockLayer(SLayer &layer, CNeuronLayer &list, bool trackWinner,
                                   int threads) {
  if (layer.neurons.empty())
    return;
  const size_t stride = m_blockStride, patterns = m_blockPatterns;
  PrepareBlockSources(layer);
  threads = int(BlockShares(
      (layer.links + layer.neurons.size() * kBlockNeuronWork) * patterns, threads,
      layer.units.size()));
  const bool shared = threads > 1;
  if (shared && layer.unitPieces.list.IsEmpty())
    BuildPieces(*this, layer, layer.unitPieces, layer.units.size(), 1);
  layer.blockInputsActive = false;
  if (!list.m_hasSoftmax) {
    // Each unit's sums and then its neurons over the block, patterns in
    // order: the sequence of states a step-by-step run gives each neuron.
    // A thread begins with the units it had in the last block (their
    // weights are in its cache), then helps with the others.
    if (shared)
      GetThinkLayerPool().ProcessBalanced(&layer.unitPieces.list, nullptr, FPK_BLOCK_UNITS,
                                          threads);
    else
      RunBlockUnits(layer, 0, layer.units.size());
    if (trackWinner)
      for (size_t p = 0; p < patterns; ++p)
        FindBlockWinner(layer, p);
    return;
  }

  // The normalisation needs every activation of a pattern before the
  // outputs: after the sums the layer runs pattern by pattern, as in a step.
  if (shared)
    GetThinkLayerPool().ProcessBalanced(&layer.unitPieces.list, nullptr, FPK_BLOCK_SUMS, threads);
  else
    RunBlockSums(layer, 0, layer.units.size());
  double *outputs = m_blockOutputs.data() + layer.firstGlobal * stride;
  double *acts = m_blockActs.data() + layer.firstGlobal * stride;
  double *netInputs = m_blockNetInputs.data() + layer.firstGlobal * stride;
  const size_t count = layer.neurons.size();
  for (size_t p = 0; p < patterns; ++p) {
    for (size_t i = 0; i < count; ++i) {
      FinishActivation(*layer.neurons[i], layer.blockSums[i * stride + p]);
      acts[i * stride + p] = layer.neurons[i]->m_act;
      netInputs[i * stride + p] = layer.neurons[i]->m_netInput;
    }
    if (trackWinner)
      FindBlockWinner(layer, p);
    double activationSum = 0.0, softmaxSum = 0.0;
    for (const CNeuron *neuron : layer.neurons) {
      activationSum += neuron->m_act;
      if (neuron->m_actFunc == AF_SOFTMAX)
        softmaxSum += neuron->m_act;
    }
    list.m_activationSum = activationSum;
    list.m_softmaxSum = softmaxSum;
    for (size_t i = 0; i < count; ++i) {
      CNeuron &neuron = *layer.neurons[i];
      if (softmaxSum != 0.0 && neuron.m_actFunc == AF_SOFTMAX)
        neuron.m_act /= softmaxSum;
      acts[i * stride + p] = neuron.m_act;
    }
    for (size_t i = 0; i < count; ++i)
      outputs[i * stride + p] = FireNeuron(layer, i);
  }
}

void CFastLayerPlan::RunBlockNeurons(SLayer &layer, size_t first, size_t end, bool stream) {
  for (size_t i = first; i < end; ++i)
    RunBlockNeuron(layer, i, stream);
}

void CFastLayerPlan::RunBlockNeuron(SLayer &layer, size_t i, bool stream) {
  const size_t stride = m_blockStride, patterns = m_blockPatterns;
  CNeuron &neuron = *layer.neurons[i];
  const double *sums = layer.blockSums.data() + i * stride;
  // The pattern values given for the neuron: inputs[p * inputStep].
  const double *inputs = nullptr;
  size_t inputStep = 1;
  if (layer.blockInputsActive) {
    if (layer.blockRowsActive && layer.rowColumn[i] != kNone) {
      inputs = layer.blockRows.data() + layer.rowColumn[i];
      inputStep = layer.rowNeurons.size();
    } else if (layer.blockGiven[i]) {
      inputs = layer.blockInputs.data() + i * stride;
    }
  }
  double *acts = m_blockActs.data() + (layer.firstGlobal + i) * stride;
  double *netInputs = m_blockNetInputs.data() + (layer.firstGlobal + i) * stride;
  double *const blockOuts = m_blockOutputs.data() + (layer.firstGlobal + i) * stride;
  alignas(64) double streamed[kBlockPatterns];
  double *outs = stream ? streamed : blockOuts;
  SSource *source = layer.sourceIndex[i] != kNone ? &m_sources[layer.sourceIndex[i]] : nullptr;
  if (source ? Defers(*source) && source->real.empty() : neuron.m_outputLinks.empty()) {
    // No link is transported: the neuron runs in locals, and its deferred
    // transports are counted once for the block.
    SHeldRun run{&neuron,
                 inputs,
                 inputStep,
                 sums,
                 acts,
                 netInputs,
                 outs,
                 patterns,
                 neuron.m_output,
                 source ? source->previousOutput : 0.0,
                 source ? source->sinceNonZero : kNever};
    RunHeld(neuron, run);
    neuron.m_output = run.output;
    if (source) {
      source->previousOutput = run.previous;
      source->sinceNonZero = run.sinceNonZero;
      source->steps += patterns;
    }
  } else {
    for (size_t p = 0; p < patterns; ++p) {
      if (inputs)
        neuron.SetActivation(neuron.NormalizeValue(inputs[p * inputStep]), true);
      FinishActivation(neuron, sums[p]);
      acts[p] = neuron.m_act;
      netInputs[p] = neuron.m_netInput;
      outs[p] = FireNeuron(layer, i);
    }
  }
  if (stream)
    StreamOut(streamed, blockOuts, patterns);
}

void CFastLayerPlan::RunBlockNeuronsShared(SLayer &layer, int threads) {
  threads = int(BlockShares(layer.neurons.size() * m_blockPatterns * kBlockNeuronWork, threads,
                            layer.neurons.size()));
  if (threads > 1) {
    if (layer.neuronPieces.list.IsEmpty())
      BuildPieces(*this, layer, layer.neuronPieces, layer.neurons.size(), kNeuronsPerPiece);
    GetThinkLayerPool().ProcessBalanced(&layer.neuronPieces.list, nullptr, FPK_BLOCK_NEURONS,
                                        threads);
  } else {
    RunBlockNeurons(layer, 0, layer.neurons.size());
  }
}

namespace {
/// Builds the index of the neurons of \p layer (the input layer) by neuron.
void IndexNeurons(CFastLayerPlan::SLayer &layer) {
  if (layer.indexOf.size() == layer.neurons.size())
    return;
  layer.indexOf.clear();
  for (size_t i = 0; i < layer.neurons.size(); ++i)
    layer.indexOf.emplace(layer.neurons[i], uint32_t(i));
}

/// Gives the neurons of \p layer (indexed) their columns among \p columns
/// unless they have them already. \returns false when a column's neuron is
/// not in the layer.
bool MapRowColumns(CFastLayerPlan::SLayer &layer, const std::vector<CNeuron *> &columns) {
  if (layer.rowNeurons == columns)
    return true;
  layer.rowNeurons.clear();
  layer.rowColumn.assign(layer.neurons.size(), kNone);
  for (size_t c = 0; c < columns.size(); ++c) {
    auto it = columns[c] ? layer.indexOf.find(columns[c]) : layer.indexOf.end();
    if (it == layer.indexOf.end())
      return false;
    layer.rowColumn[it->second] = uint32_t(c);
  }
  layer.rowNeurons = columns;
  return true;
}

/// Whether \p layer (of list \p list) can take its pattern values over a
/// block: no SOFTMAX, and no neuron with input links or a WebLink role.
bool TakesBlockInputs(const CFastLayerPlan::SLayer &layer, const CNeuronLayer &list) {
  if (list.m_hasSoftmax || !layer.tiles.empty() || !layer.rows.empty())
    return false;
  // WebLink roles and input links are part of the neurons' signatures: a
  // plan whose neurons change them is built again.
  for (const SSignature &signature : layer.signatures)
    if (signature.weblinkMode != 0 || signature.inputs != 0)
      return false;
  return true;
}

/// The index in \p layer (indexed) of \p neuron, asked for as the next
/// neuron of the block (callers ask in the same order block after block);
/// kNone when it is not in the layer.
uint32_t AskedIndex(CFastLayerPlan::SLayer &layer, const CNeuron &neuron) {
  const size_t next = layer.askedNext++;
  if (next < layer.asked.size() && layer.asked[next].first == &neuron)
    return layer.asked[next].second;
  auto it = layer.indexOf.find(&neuron);
  if (it == layer.indexOf.end())
    return kNone;
  layer.asked.resize(next + 1);
  layer.asked[next] = {&neuron, it->second};
  return it->second;
}
} // namespace

bool CFastLayerPlan::BeginBlockInputs(SLayer &layer, const CNeuronLayer &list) {
  layer.blockInputsActive = false;
  if (!TakesBlockInputs(layer, list))
    return false;
  IndexNeurons(layer);
  layer.blockInputs.resize(layer.neurons.size() * m_blockStride);
  layer.blockGiven.assign(layer.neurons.size(), 0);
  layer.blockInputsActive = true;
  layer.blockRowsActive = false;
  layer.askedNext = 0;
  return true;
}

double *CFastLayerPlan::GetBlockInputRows(SLayer &layer, const std::vector<CNeuron *> &columns) {
  if (!layer.blockInputsActive || !MapRowColumns(layer, columns))
    return nullptr;
  layer.blockRows.resize(std::max<size_t>(1, m_blockPatterns * columns.size()));
  layer.blockRowsActive = true;
  return layer.blockRows.data();
}

double *CFastLayerPlan::GetBlockInputs(SLayer &layer, const CNeuron &neuron) {
  if (!layer.blockInputsActive)
    return nullptr;
  const uint32_t index = AskedIndex(layer, neuron);
  if (index == kNone)
    return nullptr;
  layer.blockGiven[index] = 1;
  return layer.blockInputs.data() + size_t(index) * m_blockStride;
}

void CFastLayerPlan::RunBlockInputs(SLayer &layer, int threads) {
  RunBlockNeuronsShared(layer, threads);
  layer.blockInputsActive = false;
}

namespace {
/// The neuron of \p layer with the highest activation of pattern \p pattern
/// in \p acts (neuron i at acts[i * stride + pattern]); null when none beats
/// the lowest activation.
CNeuron *BlockWinner(const CFastLayerPlan::SLayer &layer, const double *acts, size_t stride,
                     size_t pattern) {
  double highest = CNeuronNet::kLowestActivation;
  CNeuron *winner = nullptr;
  for (size_t i = 0; i < layer.neurons.size(); ++i) {
    const double act = acts[i * stride + pattern];
    if (act > highest) {
      highest = act;
      winner = layer.neurons[i];
    }
  }
  return winner;
}
} // namespace

void CFastLayerPlan::FindBlockWinner(const SLayer &layer, size_t pattern) {
  const double *acts = m_blockActs.data() + layer.firstGlobal * m_blockStride;
  m_blockWinners[pattern] = BlockWinner(layer, acts, m_blockStride, pattern);
}

//===----------------------------------------------------------------------===//
// Pattern blocks apart
//===----------------------------------------------------------------------===//

namespace {
/// Sums of 0 for neurons without a sum unit.
alignas(64) const double kNoSums[CFastLayerPlan::kBlockPatterns] = {};

/// What a thread works in while it runs a block apart: the outputs of every
/// neuron (kBlockPatterns values each), a layer's sums and the copied values
/// of sources that are not neighbours, and the states the neurons end in.
/// Kept per thread, so that they stay in its core's caches block after
/// block; only what the block leaves for handing out goes to the slot. The
/// end states go there in one copy at the end: the caller reads a slot's
/// when it hands the block out, and stores one by one during the run would
/// take their lines back from its cache one at a time.
struct SApartWork {
  std::vector<double> outputs, sums, gathered;
  std::vector<CFastLayerPlan::SApartEnd> ends;
};
thread_local SApartWork t_apartWork;

/// Makes \p values hold at least \p size values (a thread's first block).
void Reserve(std::vector<double> &values, size_t size) {
  if (values.size() < size)
    values.resize(size);
}
} // namespace

bool CFastLayerPlan::BeginApart(SLayer &input, SLayer &output, size_t slots) {
  if (m_layers.empty() || m_layers.front().get() != &input || !TakesBlockInputs(input, *input.list))
    return false;
  size_t neurons = 0, largest = 0, gathered = 0;
  for (auto &layer : m_layers) {
    const bool later = layer.get() != &input;
    if (later && layer->list->m_hasSoftmax)
      return false;
    for (size_t i = 0; i < layer->neurons.size(); ++i) {
      const CNeuron &neuron = *layer->neurons[i];
      if (neuron.m_outputRecovTime < 0 || neuron.m_outputRecovTime > 1 ||
          (later && neuron.m_actSustain != 0.0))
        return false;
      // Every neuron's links are left untransported (the held runs).
      const uint32_t s = layer->sourceIndex[i];
      if (s != kNone ? !Defers(m_sources[s]) || !m_sources[s].real.empty()
                     : !neuron.m_outputLinks.empty())
        return false;
    }
    neurons += layer->neurons.size();
    if (!later)
      continue;
    largest = std::max(largest, layer->neurons.size());
    size_t offset = 0;
    for (auto &block : layer->blocks) {
      if (block.neighbourSources)
        continue;
      block.apartGathered = offset;
      offset += block.sources.size() * kBlockPatterns;
    }
    gathered = std::max(gathered, offset);
  }
  IndexNeurons(input);

  if (!m_apart)
    m_apart = std::make_unique<SApartRun>();
  SApartRun &run = *m_apart;
  run.input = &input;
  run.output = &output;
  run.neurons.clear();
  run.settings.clear();
  run.neurons.reserve(neurons);
  run.settings.reserve(neurons);
  for (auto &layer : m_layers)
    for (CNeuron *neuron : layer->neurons) {
      run.neurons.push_back(neuron);
      run.settings.emplace_back(*neuron);
    }
  run.sourceRows.assign(m_sources.size(), 0);
  for (auto &layer : m_layers)
    for (size_t i = 0; i < layer->neurons.size(); ++i)
      if (layer->sourceIndex[i] != kNone)
        run.sourceRows[layer->sourceIndex[i]] = uint32_t(layer->firstGlobal + i);
  run.sinceNonZero.resize(m_sources.size());
  run.previous.resize(m_sources.size());
  run.counting = false;
  run.steps = 0;
  run.handed = kNoSlot;
  run.begun = 0;
  run.largestLayer = largest;
  run.gathered = gathered;
  run.slots.resize(slots);
  for (SApartSlot &slot : run.slots) {
    slot.given.assign(input.neurons.size(), 0);
    slot.outActs.resize(output.neurons.size() * kBlockPatterns);
    slot.outNetInputs.resize(output.neurons.size() * kBlockPatterns);
    slot.outOutputs.resize(output.neurons.size() * kBlockPatterns);
    slot.winners.resize(kBlockPatterns);
    slot.ends.resize(neurons);
    slot.ran = false;
  }
  return true;
}

void CFastLayerPlan::BeginApartBlock(size_t slot, size_t patterns) {
  SApartSlot &block = m_apart->slots[slot];
  block.patterns = patterns;
  block.block = m_apart->begun++;
  block.rowsGiven = false;
  block.ran = false;
  std::fill(block.given.begin(), block.given.end(), 0);
  m_apart->input->askedNext = 0;
}

double *CFastLayerPlan::GetApartInputs(size_t slot, const CNeuron &neuron) {
  const uint32_t index = AskedIndex(*m_apart->input, neuron);
  if (index == kNone)
    return nullptr;
  SApartSlot &block = m_apart->slots[slot];
  block.inputs.resize(block.given.size() * kBlockPatterns);
  block.given[index] = 1;
  return block.inputs.data() + size_t(index) * kBlockPatterns;
}

double *CFastLayerPlan::GetApartInputRows(size_t slot, const std::vector<CNeuron *> &columns) {
  SLayer &input = *m_apart->input;
  // Other blocks may be running and reading the columns: they are set for
  // the run by its first block.
  if (input.rowNeurons != columns && (m_apart->begun > 1 || !MapRowColumns(input, columns)))
    return nullptr;
  SApartSlot &block = m_apart->slots[slot];
  block.rows.resize(std::max<size_t>(1, block.patterns * columns.size()));
  block.rowsGiven = true;
  return block.rows.data();
}

namespace {
/// Records in \p end what a neuron's run \p run, begun without a non-zero
/// output (kNever), left in \p held and the run's outputs.
template <class Held>
void RecordEnd(CFastLayerPlan::SApartEnd &end, const Held &held, const SHeldRun &run) {
  const size_t patterns = run.patterns;
  end.act = held.m_act;
  end.netInput = held.m_netInput;
  end.output = run.outs[patterns - 1];
  end.previous = patterns > 1 ? run.outs[patterns - 2] : 0.0;
  end.countdown = held.m_recovCountdown;
  // The outputs of 0 at the end of the block.
  end.zeros = uint32_t(run.sinceNonZero == kNever ? patterns : run.sinceNonZero);
}
} // namespace

void CFastLayerPlan::RunApartInput(SApartSlot &slot, const SLayer &layer, size_t i,
                                   double *outs, SApartEnd &end) {
  const size_t g = layer.firstGlobal + i;
  // A column of the rows (pattern by pattern), or the neuron's own values.
  const bool column = slot.rowsGiven && layer.rowColumn[i] != kNone;
  const double *inputs = column ? slot.rows.data() + layer.rowColumn[i]
                                : slot.inputs.data() + i * kBlockPatterns;
  const size_t step = column ? layer.rowNeurons.size() : 1;
  // The backward walk reads only the outputs of input neurons.
  alignas(64) double acts[kBlockPatterns], netInputs[kBlockPatterns];
  SHeldRun run{layer.neurons[i], inputs, step, kNoSums, acts, netInputs, outs, slot.patterns,
               0.0, 0.0, kNever};
  WithHeldOf(m_apart->settings[g], [&](auto &held) {
    // A recovery that began before the block has run out (IsApartExact).
    held.m_recovCountdown = 0;
    RunHeldGiven(held, run);
    RecordEnd(end, held, run);
  });
}

void CFastLayerPlan::RunApartNeuron(SApartSlot &slot, const SLayer &layer, size_t i,
                                    const double *sums, double *outs, SApartEnd &end) {
  const size_t g = layer.firstGlobal + i;
  alignas(64) double ownActs[kBlockPatterns], ownNetInputs[kBlockPatterns];
  const bool output = &layer == m_apart->output;
  const SBlockValues *kept = KeptValues(slot);
  // An output neuron of a block that is not kept leaves its values in the
  // slot for the hand-out; the others in the thread's own arrays.
  const bool inSlot = output && !kept;
  double *acts = inSlot ? slot.outActs.data() + i * kBlockPatterns : ownActs;
  double *netInputs = inSlot ? slot.outNetInputs.data() + i * kBlockPatterns : ownNetInputs;
  SHeldRun run{layer.neurons[i], nullptr, 1, sums, acts, netInputs, outs, slot.patterns,
               0.0, 0.0, kNever};
  WithHeldOf(m_apart->settings[g], [&](auto &held) {
    // What the neuron keeps of the pattern before is 0 times its activation
    // (sustain 0): +0 or -0 after a finite activation, which changes a
    // result only where that is 0, and the activation's flush of tiny values
    // makes every 0 +0. So the block starts after an activation of 1; only
    // an infinite one (0 times it is NaN) counts (IsApartExact).
    held.m_recovCountdown = 0;
    held.m_externallySet = false;
    held.m_act = 1.0;
    if (CanRunHeldComputed(held, run))
      RunHeldComputed(held, run);
    else
      RunHeldNeuron(held, run);
    if (std::isinf(held.m_act))
      slot.infinite = true;
    RecordEnd(end, held, run);
  });
  // A kept block's values go past the caches (RunApart fences them): the
  // backward walk reads them only after the whole run.
  if (kept) {
    StreamOut(acts, kept->acts + g * kBlockPatterns, slot.patterns);
    StreamOut(netInputs, kept->netInputs + g * kBlockPatterns, slot.patterns);
  }
  if (!output)
    return;
  std::copy_n(outs, kBlockPatterns, slot.outOutputs.data() + i * kBlockPatterns);
  if (kept) {
    std::copy_n(acts, kBlockPatterns, slot.outActs.data() + i * kBlockPatterns);
    std::copy_n(netInputs, kBlockPatterns, slot.outNetInputs.data() + i * kBlockPatterns);
  }
}

const CFastLayerPlan::SBlockValues *CFastLayerPlan::KeptValues(const SApartSlot &slot) const {
  return m_kept && m_kept->active ? &m_kept->blocks[slot.block] : nullptr;
}

void CFastLayerPlan::RunApart(size_t slotIndex) noexcept {
  SApartRun &run = *m_apart;
  SApartSlot &slot = run.slots[slotIndex];
  slot.infinite = false;
  slot.ran = false;
  const SLayer &input = *run.input;
  for (size_t i = 0; i < input.neurons.size(); ++i)
    if (!(slot.rowsGiven && input.rowColumn[i] != kNone) && !slot.given[i])
      return;
  SApartWork &work = t_apartWork;
  Reserve(work.outputs, run.neurons.size() * kBlockPatterns);
  Reserve(work.sums, run.largestLayer * kBlockPatterns);
  Reserve(work.gathered, run.gathered);
  if (work.ends.size() < run.neurons.size())
    work.ends.resize(run.neurons.size());
  const size_t patterns = slot.patterns;
  // The outputs go to the thread's own array, which the next layer's sums
  // find in the cache; a kept block takes a copy at the end.
  const SBlockValues *kept = KeptValues(slot);
  double *outputs = work.outputs.data();
  for (size_t i = 0; i < input.neurons.size(); ++i)
    RunApartInput(slot, input, i, outputs + (input.firstGlobal + i) * kBlockPatterns,
                  work.ends[input.firstGlobal + i]);

  for (auto &layerPtr : m_layers) {
    const SLayer &layer = *layerPtr;
    if (&layer == &input || layer.neurons.empty())
      continue;
    for (const SLayer::SBlock &block : layer.blocks) {
      if (block.neighbourSources)
        continue;
      GatherSources(block, outputs, kBlockPatterns, work.gathered.data() + block.apartGathered);
    }
    auto sourceValues = [&](const SLayer::SBlock &block) -> const double * {
      return block.neighbourSources ? outputs + size_t(block.sourceRows.front()) * kBlockPatterns
                                    : work.gathered.data() + block.apartGathered;
    };
    double *sums = work.sums.data();
    for (const SLayer::SUnit &unit : layer.units) {
      SumBlockUnit(layer, unit, sourceValues, outputs, sums, kBlockPatterns, patterns);
      ForEachUnitNeuron(layer, unit, [&](uint32_t i, bool summed) {
        RunApartNeuron(slot, layer, i, summed ? sums + size_t(i) * kBlockPatterns : kNoSums,
                       outputs + (layer.firstGlobal + i) * kBlockPatterns,
                       work.ends[layer.firstGlobal + i]);
      });
    }
    if (&layer != run.output)
      continue;
    for (size_t p = 0; p < patterns; ++p)
      slot.winners[p] = BlockWinner(layer, slot.outActs.data(), kBlockPatterns, p);
  }
  if (kept) {
    // A part-filled block's padding patterns stay 0.
    const size_t neurons = run.neurons.size();
    if (patterns == kBlockPatterns)
      StreamOut(outputs, kept->outputs, neurons * kBlockPatterns);
    else
      for (size_t g = 0; g < neurons; ++g)
        StreamOut(outputs + g * kBlockPatterns, kept->outputs + g * kBlockPatterns, patterns);
    StreamFence();
  }
  std::copy_n(work.ends.data(), run.neurons.size(), slot.ends.data());
  slot.ran = true;
}

bool CFastLayerPlan::IsApartExact(size_t slotIndex) const {
  const SApartRun &run = *m_apart;
  const SApartSlot &slot = run.slots[slotIndex];
  if (!slot.ran)
    return false;
  if (run.handed != kNoSlot)
    return !run.slots[run.handed].infinite;
  // The neurons hold the states before the block.
  for (size_t g = 0; g < run.neurons.size(); ++g) {
    const CNeuron &neuron = *run.neurons[g];
    if (neuron.m_recovCountdown < 0 || neuron.m_recovCountdown > 1)
      return false;
    if (g < run.input->neurons.size())
      continue;
    if (neuron.m_externallySet || std::isinf(neuron.m_act))
      return false;
  }
  return true;
}

void CFastLayerPlan::LoadApartCounts() {
  SApartRun &run = *m_apart;
  for (size_t s = 0; s < m_sources.size(); ++s)
    run.sinceNonZero[s] = m_sources[s].sinceNonZero;
  run.steps = 0;
  run.counting = true;
}

void CFastLayerPlan::HandOutApart(size_t slotIndex) {
  SApartRun &run = *m_apart;
  const SApartSlot &slot = run.slots[slotIndex];
  if (!run.counting)
    LoadApartCounts();
  const size_t patterns = slot.patterns;
  if (patterns == 1) {
    // The output before the block's only one.
    for (size_t s = 0; s < m_sources.size(); ++s) {
      const uint32_t g = run.sourceRows[s];
      run.previous[s] = run.handed == kNoSlot ? run.neurons[g]->m_output
                                              : run.slots[run.handed].ends[g].output;
    }
  }
  for (size_t s = 0; s < m_sources.size(); ++s) {
    const uint32_t zeros = slot.ends[run.sourceRows[s]].zeros;
    uint64_t &since = run.sinceNonZero[s];
    if (zeros < patterns)
      since = zeros;
    else if (since != kNever)
      since += patterns;
  }
  run.steps += patterns;
  run.handed = slotIndex;
  m_handed = &slot;
  ++m_blockCount;
  ++m_blocksApart;
}

void CFastLayerPlan::SettleApart() {
  m_handed = nullptr;
  if (!m_apart || m_apart->handed == kNoSlot)
    return;
  SApartRun &run = *m_apart;
  const SApartSlot &slot = run.slots[run.handed];
  for (size_t s = 0; s < m_sources.size(); ++s) {
    const size_t g = run.sourceRows[s];
    SSource &source = m_sources[s];
    source.previousOutput = slot.patterns > 1 ? slot.ends[g].previous : run.previous[s];
    source.steps += run.steps;
    source.sinceNonZero = run.sinceNonZero[s];
  }
  for (size_t g = 0; g < run.neurons.size(); ++g) {
    CNeuron &neuron = *run.neurons[g];
    const SApartEnd &end = slot.ends[g];
    neuron.m_act = end.act;
    neuron.m_netInput = end.netInput;
    neuron.m_output = end.output;
    neuron.m_recovCountdown = end.countdown;
    neuron.m_externallySet = false;
    if (g < run.input->neurons.size()) {
      neuron.m_actComputed = false;
    } else {
      neuron.m_actComputed = true;
      neuron.m_remoteInputReceived = false;
    }
  }
  run.counting = false;
  run.handed = kNoSlot;
}

bool CFastLayerPlan::CopyApartInputs(size_t slotIndex, SLayer &input) {
  const SApartSlot &slot = m_apart->slots[slotIndex];
  if (slot.ran) {
    ++m_blocksApart;
    ++m_blocksAgain;
  }
  bool any = false;
  if (slot.rowsGiven) {
    double *rows = GetBlockInputRows(input, input.rowNeurons);
    if (rows) {
      std::copy_n(slot.rows.data(), slot.patterns * input.rowNeurons.size(), rows);
      any = true;
    }
  }
  for (size_t i = 0; i < input.neurons.size(); ++i) {
    if (!slot.given[i])
      continue;
    input.blockGiven[i] = 1;
    std::copy_n(slot.inputs.data() + i * kBlockPatterns, slot.patterns,
                input.blockInputs.data() + i * m_blockStride);
    any = true;
  }
  return any;
}

void CFastLayerPlan::EndApart() { SettleApart(); }

CNeuron *CFastLayerPlan::GetBlockWinner(size_t pattern) const {
  return m_handed ? m_handed->winners[pattern] : m_blockWinners[pattern];
}

//===----------------------------------------------------------------------===//
// Deferred link states
//===----------------------------------------------------------------------===//

bool CFastLayerPlan::Defers(const SSource &source) const {
  return m_deferral == FD_ALL || (m_deferral == FD_WALKED && source.walked);
}

void CFastLayerPlan::SetDeferral(EFastDeferral deferral, int threads) {
  if (deferral == m_deferral || m_sharesLinks)
    return;
  if (deferral < m_deferral)
    Sync(threads);
  m_deferral = deferral;
}

void CFastLayerPlan::ForgetDeferred() {
  for (SSource &source : m_sources) {
    source.steps = 0;
    source.sinceNonZero = kNever;
  }
}

/// Sync's shares of the sources on the pool.
struct CFastLayerPlan::SSyncShares {
  SLayer::SShares shares;
};

void CFastLayerPlan::Sync(int threads) {
  if (m_sharesLinks) {
    ForgetDeferred(); // the links are another net's
    return;
  }
  SyncTeachState();
  // A link's transports cost about a neuron's work each.
  size_t links = 0;
  for (const SSource &source : m_sources)
    if (source.steps != 0)
      links += source.neuron->m_outputLinks.size();
  const size_t parts = BlockShares(links * kNeuronWork, threads, m_sources.size());
  if (parts < 2 || m_layers.empty()) {
    SyncSources(0, m_sources.size());
    return;
  }
  // Each source's links belong to it alone: the shares cut the sources by
  // their links. (Sync also runs when a think run ends by an exception:
  // without the memory for the shares it syncs in this thread.)
  try {
    if (!m_syncShares)
      m_syncShares = std::make_unique<SSyncShares>();
    if (m_syncShares->shares.threads != int(parts)) {
      std::vector<size_t> work;
      work.reserve(m_sources.size());
      for (const SSource &source : m_sources)
        work.push_back(source.neuron->m_outputLinks.size() + 1);
      BuildShares(*this, *m_layers.front(), m_syncShares->shares, work, int(parts));
    }
  } catch (const std::bad_alloc &) {
    m_syncShares.reset(); // cut again next time
    SyncSources(0, m_sources.size());
    return;
  }
  GetThinkLayerPool().ProcessInShares(&m_syncShares->shares.list, nullptr, FPK_SYNC_LINKS,
                                      int(parts));
}

void CFastLayerPlan::SyncSources(size_t first, size_t end) {
  for (size_t s = first; s < end; ++s) {
    SSource &source = m_sources[s];
    if (source.steps == 0)
      continue;
    const double out = source.neuron->m_output;
    const double previous = source.previousOutput;
    // The deferred links are the output links not listed as real.
    size_t nextReal = 0;
    for (CLink *link : source.neuron->m_outputLinks) {
      if (nextReal < source.real.size() && source.real[nextReal] == link) {
        ++nextReal;
        continue;
      }
      if (source.steps == 1) {
        link->Transport(out);
        continue;
      }
      // Only the last two transports decide the values; the activity
      // countdown before them matters only when both carried 0.
      if (previous == 0.0 && out == 0.0) {
        if (source.sinceNonZero != kNever) {
          link->Transport(1.0);
          for (uint64_t z = std::min<uint64_t>(source.sinceNonZero - 2, 2); z > 0; --z)
            link->Transport(0.0);
        } else {
          const uint64_t countdown = uint64_t(link->GetActivityCountdown());
          const uint64_t zeros = std::min(source.steps - 2, countdown);
          if (zeros == countdown && zeros > 2) {
            link->Transport(1.0);
            link->Transport(0.0);
            link->Transport(0.0);
          } else {
            for (uint64_t z = 0; z < zeros; ++z)
              link->Transport(0.0);
          }
        }
      }
      link->Transport(previous);
      link->Transport(out);
    }
    source.steps = 0;
    source.sinceNonZero = kNever;
  }
}

//===----------------------------------------------------------------------===//
// Backward walk
//===----------------------------------------------------------------------===//

struct CFastLayerPlan::SBackward {
  /// Where a neuron's outgoing links are compiled: row \c row of block
  /// \c block of layer \c target; a neuron without outgoing links has no
  /// target.
  struct SEntry {
    SLayer *target = nullptr;
    uint32_t block = kNone;
    uint32_t row = kNone;
  };
  const CNeuronLayer *list = nullptr;
  std::vector<CNeuron *> neurons;
  std::vector<SEntry> entries;
  bool sums = false;              ///< some neuron takes an error term (not all inputs)
  /// The neurons that are not input neurons or have input links: those whose
  /// error terms a block walk may have to finish or keep (the plan is built
  /// again when a neuron's type or links change).
  std::vector<uint32_t> termNeurons;
  std::vector<SBackwardRow> rows; ///< scratch of one walk

  /// The run of rows the pool walks: rows of one block, shared out in
  /// chunkObjects.size() parts.
  struct SRun {
    EBackwardRule rule = BR_SUBTRACT_GRADIENT;
    double lr = 0.0;
    const SLayer::SBlock *block = nullptr;
  } run;
  std::vector<std::unique_ptr<SChunk>> chunkObjects;
  CObListThreadSafeRead chunks;
  /// The pieces of a balanced block run (rows or tiles of blockRun).
  std::vector<std::unique_ptr<SChunk>> pieceObjects;
  CObListThreadSafeRead pieces;

  SLayer *own = nullptr; ///< the compiled layer of the list
  /// The run of rows of one target block that a block walk shares out.
  struct SBlockRun {
    EBackwardRule rule = BR_SUBTRACT_GRADIENT;
    double lr = 0.0;
    SLayer *target = nullptr;
    const SLayer::SBlock *block = nullptr;
    std::vector<uint32_t> rows;      ///< indices into neurons
    /// What the run reads of one of the walked blocks.
    struct SPart {
      std::vector<double> byTarget; ///< the targets' error terms, by target, then pattern
      const double *targetErrors = nullptr; ///< byTarget, or the block's own array
      std::vector<double> byPattern; ///< the same by taken pattern, then tile and lane
    };
    std::vector<SPart> parts;        ///< per walked block (at least)
    std::vector<double> scratch;     ///< a walk without sums run in one share
  } blockRun;
  const FLinkStep *linkStep = nullptr; ///< the step of StepWalkedLinks' current run
};

namespace {
/// Whether \p neuron belongs to \p net: its home net, or one of the nets
/// that list it.
bool BelongsTo(const CNeuron &neuron, const CNeuronNet &net) {
  return neuron.m_homeNet == &net ||
         std::find(neuron.m_memberNets.begin(), neuron.m_memberNets.end(), &net) !=
             neuron.m_memberNets.end();
}
} // namespace

CFastLayerPlan::SBackward *CFastLayerPlan::FindBackward(const CNeuronList &list,
                                                        const CNeuronNet &net) {
  if (!m_backwardBuilt)
    BuildBackward(net);
  for (auto &walk : m_backward)
    if (static_cast<const CNeuronList *>(walk->list) == &list)
      return walk.get();
  return nullptr;
}

const std::vector<CNeuron *> &CFastLayerPlan::GetBackwardNeurons(const SBackward &walk) const {
  return walk.neurons;
}

const std::vector<uint32_t> &CFastLayerPlan::GetTermNeurons(const SBackward &walk) const {
  return walk.termNeurons;
}

void CFastLayerPlan::ResetBackward() {
  if (m_sharesLinks) {
    ForgetTeachState();
    return;
  }
  if (!m_backwardBuilt)
    return;
  Sync();
  for (auto &layer : m_layers) {
    layer->walkedDeferred = 0;
    for (auto &block : layer->blocks)
      block.walkedRows.clear();
  }
  for (SSource &source : m_sources)
    source.walked = false;
  m_backward.clear();
  m_backwardBuilt = false;
}

void CFastLayerPlan::BuildBackward(const CNeuronNet &net) {
  static std::atomic<uint64_t> builds{0};
  m_backward.clear();
  m_backwardBuilt = true;
  m_walkBuild = builds.fetch_add(1, std::memory_order_relaxed) + 1;
  for (auto &layer : m_layers) {
    auto walk = std::make_unique<SBackward>();
    walk->list = layer->list;
    walk->own = layer.get();
    if (!BuildBackwardList(*layer, net, *walk))
      continue;
    // The walk's rows are the plan's from now on.
    for (size_t i = 0; i < walk->entries.size(); ++i) {
      const SBackward::SEntry &entry = walk->entries[i];
      if (!entry.target)
        continue;
      SLayer::SBlock &block = entry.target->blocks[entry.block];
      block.walkedRows.resize(block.sources.size(), 0);
      block.walkedRows[entry.row] = 1;
      block.errors.resize(size_t(block.tileCount) * kLanes, 0.0);
      if (layer->sourceIndex[i] != kNone) {
        SSource &source = m_sources[layer->sourceIndex[i]];
        source.walked = true;
        layer->walkedDeferred += source.neuron->m_outputLinks.size() - source.real.size();
      }
    }
    walk->rows.reserve(walk->neurons.size());
    m_backward.push_back(std::move(walk));
  }
}

bool CFastLayerPlan::BuildBackwardList(SLayer &layer, const CNeuronNet &net, SBackward &walk) {
  // Where each neuron of a later layer sits: its layer, block and member.
  struct SPlace {
    SLayer *layer;
    uint32_t block;
    uint32_t member;
  };
  size_t self = 0;
  while (m_layers[self].get() != &layer)
    ++self;
  std::unordered_map<const CNeuron *, SPlace> places;
  for (size_t l = self + 1; l < m_layers.size(); ++l) {
    SLayer &target = *m_layers[l];
    for (uint32_t b = 0; b < target.blocks.size(); ++b) {
      const SLayer::SBlock &block = target.blocks[b];
      for (uint32_t m = 0; m < block.members; ++m) {
        const SLayer::STile &tile = target.tiles[block.firstTile + m / kLanes];
        places.emplace(target.neurons[tile.lanes[m % kLanes]], SPlace{&target, b, m});
      }
    }
  }

  walk.neurons = layer.neurons;
  walk.entries.assign(layer.neurons.size(), {});
  for (size_t i = 0; i < layer.neurons.size(); ++i)
    if (layer.neurons[i]->m_neuronType != NT_INPUT || !layer.neurons[i]->m_inputLinks.empty())
      walk.termNeurons.push_back(uint32_t(i));
  walk.sums = std::any_of(layer.neurons.begin(), layer.neurons.end(),
                          [](const CNeuron *n) { return n->m_neuronType != NT_INPUT; });
  for (size_t i = 0; i < layer.neurons.size(); ++i) {
    CNeuron &source = *layer.neurons[i];
    if (source.m_weblinkMode != 0)
      return false;
    const std::vector<CLink *> &links = source.m_outputLinks;
    if (links.empty())
      continue;
    const CNeuron *first = links.front()->m_targetNeuron;
    auto place = first ? places.find(first) : places.end();
    if (place == places.end() || place->second.member != 0)
      return false;
    SLayer &target = *place->second.layer;
    const uint32_t b = place->second.block;
    const SLayer::SBlock &block = target.blocks[b];
    if (links.size() != block.members)
      return false;
    // The source's one row in the block.
    const auto &sources = block.sources;
    const auto row = std::find(sources.begin(), sources.end(), &source.m_output);
    if (row == sources.end() || std::find(row + 1, sources.end(), &source.m_output) != sources.end())
      return false;
    const size_t j = size_t(row - sources.begin());
    for (uint32_t m = 0; m < block.members; ++m) {
      const CLink *link = links[m];
      const SLayer::STile &tile = target.tiles[block.firstTile + m / kLanes];
      const CNeuron *member = target.neurons[tile.lanes[m % kLanes]];
      if (link->m_targetNeuron != member || member->m_inputLinks.size() != sources.size() ||
          member->m_inputLinks[j] != link || link->m_locked || link->m_isBackward ||
          link->m_inputBlocked || !BelongsTo(*member, net))
        return false;
    }
    walk.entries[i] = {&target, b, uint32_t(j)};
  }
  return true;
}

bool CFastLayerPlan::IsOwnedRow(const SLayer &layer, uint32_t block, size_t row) const {
  if (!m_weightsOwned || block == kNone)
    return false;
  const std::vector<uint8_t> &walked = layer.blocks[block].walkedRows;
  return row < walked.size() && walked[row];
}

void CFastLayerPlan::WalkBackwardShare(SBackward &walk, size_t part, size_t parts) {
  const SLayer::SBlock &block = *walk.run.block;
  const size_t stride = block.sources.size() * kLanes;
  const size_t rows = walk.rows.size();
  if (!walk.sums) {
    // Without sums every tile stands alone: a share is a range of tiles of
    // every row, the same tiles a thread's share of the think step reads.
    const size_t first = block.tileCount * part / parts;
    const size_t end = block.tileCount * (part + 1) / parts;
    if (first < end)
      WalkBackwardRows(walk.run.rule, walk.run.lr, block.errors.data(), first, end, stride,
                       walk.rows.data(), rows, false);
    return;
  }
  // A share of whole groups of rows.
  const size_t groups = (rows + kFastRowGroup - 1) / kFastRowGroup;
  const size_t first = std::min(rows, groups * part / parts * kFastRowGroup);
  const size_t end = std::min(rows, groups * (part + 1) / parts * kFastRowGroup);
  if (first < end)
    WalkBackwardRows(walk.run.rule, walk.run.lr, block.errors.data(), 0, block.tileCount, stride,
                     walk.rows.data() + first, end - first, true);
}

namespace {
/// Runs the rows of \p walk of \p plan in \p parts shares of kind \p kind
/// on the think pool.
void RunWalkShares(CFastLayerPlan *plan, CFastLayerPlan::SBackward &walk, size_t parts,
                   int64_t kind) {
  if (walk.chunkObjects.size() != parts) {
    walk.chunks.RemoveAll();
    walk.chunkObjects.clear();
    for (size_t t = 0; t < parts; ++t) {
      auto chunk = std::make_unique<SChunk>();
      chunk->plan = plan;
      chunk->walk = &walk;
      chunk->first = t;
      chunk->end = parts;
      walk.chunks.AddTail(chunk.get());
      walk.chunkObjects.push_back(std::move(chunk));
    }
    walk.chunks.UpdateSnapshot();
  }
  GetThinkLayerPool().ProcessInShares(&walk.chunks, nullptr, kind, int(parts));
}

/// Runs the items 0 .. \p items - 1 of the current block run of \p walk of
/// \p plan (rows or tiles, by \p kind) on \p threads threads of the think
/// pool, in a balanced run of \p each pieces per thread, cut at multiples of
/// \p align items.
///
/// A thread's share is cut into pieces that get smaller towards its end (for
/// four pieces: 4, 3, 2 and 1 tenths of it): a thread that has finished its
/// own takes the next piece another thread has not begun, and when the last
/// pieces are handed out they are small, so no thread waits long at the end
/// for a slow one.
void RunWalkPieces(CFastLayerPlan *plan, CFastLayerPlan::SBackward &walk, size_t items,
                   size_t each, int64_t kind, size_t threads, size_t align = 1) {
  if (items == 0)
    return;
  const size_t groups = (items + align - 1) / align;
  threads = std::clamp<size_t>(threads, 1, groups);
  // Too few groups for pieces of every size: even pieces.
  const bool shrinking = groups >= each * (each + 1) / 2 * threads;
  const size_t pieces = std::min(each * threads, groups);
  while (walk.pieceObjects.size() < pieces) {
    auto chunk = std::make_unique<SChunk>();
    chunk->plan = plan;
    chunk->walk = &walk;
    walk.pieceObjects.push_back(std::move(chunk));
  }
  if (walk.pieces.GetCount() != pieces) {
    walk.pieces.RemoveAll();
    for (size_t i = 0; i < pieces; ++i)
      walk.pieces.AddTail(walk.pieceObjects[i].get());
    walk.pieces.UpdateSnapshot();
  }
  auto cut = [&](size_t group) { return std::min(items, group * align); };
  if (!shrinking) {
    for (size_t i = 0; i < pieces; ++i) {
      walk.pieceObjects[i]->first = cut(groups * i / pieces);
      walk.pieceObjects[i]->end = cut(groups * (i + 1) / pieces);
    }
  } else {
    // Piece k of a share ends after (each + each - 1 + ... + each - k) of
    // its each * (each + 1) / 2 parts.
    const size_t parts = each * (each + 1) / 2;
    for (size_t t = 0; t < threads; ++t) {
      const size_t g0 = groups * t / threads, g1 = groups * (t + 1) / threads;
      size_t done = 0;
      for (size_t k = 0; k < each; ++k) {
        SChunk &piece = *walk.pieceObjects[t * each + k];
        piece.first = cut(g0 + (g1 - g0) * done / parts);
        done += each - k;
        piece.end = cut(g0 + (g1 - g0) * done / parts);
      }
    }
  }
  GetThinkLayerPool().ProcessBalanced(&walk.pieces, nullptr, kind, int(threads));
}
} // namespace

void CFastLayerPlan::WalkBackward(SBackward &walk, EBackwardRule rule, double lr, double *sums,
                                  int threads) {
  const bool deltas = rule != BR_STEP_WEIGHT;
  if (deltas && !m_deltasOwned)
    LoadDeltas();
  if (!deltas) {
    UnshareWeights(); // the walk changes the weights
    m_weightsOwned = true;
  }
  ++m_walkCount;

  std::vector<SBackwardRow> &rows = walk.rows;
  auto flush = [&](const SBackward::SEntry &run) {
    if (rows.empty())
      return;
    walk.run = {rule, lr, &run.target->blocks[run.block]};
    const size_t shares = walk.sums ? rows.size() / 4 : walk.run.block->tileCount;
    const size_t parts = std::min<size_t>(size_t(std::max(PoolThreads(threads), 1)), shares);
    if (parts < 2 || rows.size() * walk.run.block->members < kMinParallelWork) {
      WalkBackwardShare(walk, 0, 1);
      return;
    }
    // One share per thread: a thread walks the tiles its share of the think
    // step reads.
    RunWalkShares(this, walk, parts, FPK_BACKWARD);
  };
  // Rows are collected in runs of one block; sums are read back per run.
  size_t runStart = 0;
  SBackward::SEntry run;
  // Online steps without sums leave out the rows of zero values, where every
  // change is w + (lr * 0) * dT = w: while the learning rate, the error
  // terms and the weights are such that it is (see IsSkippableWeight).
  const bool nearest = RoundsToNearest();
  const bool skipZeroRows = !deltas && !walk.sums && std::isfinite(lr) && nearest;
  auto finishRun = [&](size_t end) {
    flush(run);
    if (!walk.sums) {
      rows.clear(); // the sums stay 0.0
      return;
    }
    size_t r = 0;
    for (size_t i = runStart; i < end; ++i) {
      const SBackward::SEntry &entry = walk.entries[i];
      if (entry.target == run.target && entry.block == run.block && entry.target &&
          !walk.neurons[i]->m_teachExcluded)
        sums[i] = rows[r++].sum;
    }
    rows.clear();
  };
  for (size_t i = 0; i < walk.entries.size(); ++i) {
    if (i + kNeuronPrefetch < walk.entries.size()) {
      const CNeuron *ahead = walk.neurons[i + kNeuronPrefetch];
      __builtin_prefetch(&ahead->m_output);
      __builtin_prefetch(&ahead->m_teachExcluded);
    }
    sums[i] = 0.0;
    const SBackward::SEntry &entry = walk.entries[i];
    if (!entry.target || walk.neurons[i]->m_teachExcluded)
      continue;
    if (entry.target != run.target || entry.block != run.block) {
      finishRun(i);
      runStart = i;
      run = entry;
    }
    SLayer &target = *entry.target;
    SLayer::SBlock &block = target.blocks[entry.block];
    if (block.errorsWalk != m_walkCount) {
      block.errorsWalk = m_walkCount;
      bool finite = true;
      for (uint32_t q = 0; q < block.tileCount; ++q) {
        const SLayer::STile &tile = target.tiles[block.firstTile + q];
        for (uint32_t lane = 0; lane < kLanes; ++lane) {
          const double e = tile.lanes[lane] < target.neurons.size()
                               ? target.neurons[tile.lanes[lane]]->m_errorSignal
                               : 0.0;
          block.errors[q * kLanes + lane] = e;
          finite = finite && std::isfinite(e);
        }
      }
      block.errorsFinite = finite;
    }
    // Rounded otherwise, a step may make a weight -0.0.
    if (!deltas && !nearest)
      target.skippableWeights = false;
    const double output = walk.neurons[i]->m_output;
    if ((output == 0.0 || std::isnan(output)) && skipZeroRows && block.errorsFinite &&
        target.skippableWeights)
      continue;
    const size_t offset = target.tiles[block.firstTile].weights + size_t(entry.row) * kLanes;
    rows.push_back({target.Weights() + offset,
                    deltas ? target.tileDeltas.data() + offset : nullptr,
                    std::isnan(output) ? 0.0 : output});
  }
  finishRun(walk.entries.size());
}

void CFastLayerPlan::LoadDeltas() {
  if (m_sharesLinks) {
    for (auto &layer : m_layers)
      layer->tileDeltas.assign(layer->tileWeights.size(), 0.0);
    m_deltasOwned = true;
    return;
  }
  for (auto &layer : m_layers) {
    for (const SLayer::SWeightSlot &slot : layer->slots) {
      if (slot.block == kNone || layer->blocks[slot.block].walkedRows.empty())
        continue;
      if (layer->tileDeltas.size() != layer->tileWeights.size())
        layer->tileDeltas.assign(layer->tileWeights.size(), 0.0);
      const std::vector<uint8_t> &walked = layer->blocks[slot.block].walkedRows;
      const auto &links = layer->neurons[slot.neuron]->m_inputLinks;
      for (size_t k = 0; k < walked.size() && k < links.size(); ++k)
        if (walked[k])
          layer->tileDeltas[slot.base + k * slot.stride] = links[k]->GetWeightDeltaSum();
    }
  }
  m_deltasOwned = true;
}

void CFastLayerPlan::SyncTeachState() {
  if (m_sharesLinks || (!m_weightsOwned && !m_deltasOwned && !m_memoryOwned))
    return;
  for (auto &layer : m_layers) {
    for (const SLayer::SWeightSlot &slot : layer->slots) {
      if (slot.block == kNone || layer->blocks[slot.block].walkedRows.empty())
        continue;
      const SLayer::SBlock &block = layer->blocks[slot.block];
      const auto &links = layer->neurons[slot.neuron]->m_inputLinks;
      // A neuron whose links changed since the walk was built keeps what
      // they hold.
      if (links.size() != block.sources.size())
        continue;
      for (size_t k = 0; k < links.size(); ++k) {
        CLink *link = links[k];
        if (!block.walkedRows[k] || !IsPlainLink(link) ||
            &link->m_sourceNeuron->m_output != block.sources[k])
          continue;
        const size_t at = slot.base + k * slot.stride;
        if (m_weightsOwned)
          link->m_weight = layer->Weights()[at]; // the plan keeps these weights: no note
        if (m_deltasOwned)
          link->SetWeightDeltaSum(layer->tileDeltas[at]);
        if (m_memoryOwned) {
          link->SetRpropGradient(layer->tileGradients[at]);
          link->SetRpropUpdate(layer->tileUpdates[at]);
          link->SetLastWeightDelta(layer->tileLastDeltas[at]);
          link->SetPrevWeightDelta(layer->tilePrevDeltas[at]);
        }
      }
    }
  }
  m_weightsOwned = false;
  UnshareWeights(); // the weights are the links' again
  m_deltasOwned = false;
  m_memoryOwned = false;
}

void CFastLayerPlan::ForgetTeachState() {
  UnshareWeights();
  m_weightsOwned = false;
  m_deltasOwned = false;
  m_memoryOwned = false;
}

void CFastLayerPlan::ReleaseTeachState() {
  if (m_sharesLinks)
    ForgetTeachState();
  else
    SyncTeachState();
  for (auto &layer : m_layers)
    for (std::vector<double> *values : {&layer->tileDeltas, &layer->tileGradients, &layer->tileUpdates,
                                        &layer->tileLastDeltas, &layer->tilePrevDeltas})
      std::vector<double>().swap(*values);
}

size_t CFastLayerPlan::GetTeachStateBytes() const {
  size_t bytes = 0;
  for (const auto &layer : m_layers)
    for (const std::vector<double> *values : {&layer->tileDeltas, &layer->tileGradients,
                                              &layer->tileUpdates, &layer->tileLastDeltas,
                                              &layer->tilePrevDeltas})
      bytes += values->capacity() * sizeof(double);
  return bytes;
}

void CFastLayerPlan::LoadLinkMemory() {
  for (auto &layer : m_layers) {
    for (const SLayer::SWeightSlot &slot : layer->slots) {
      if (slot.block == kNone || layer->blocks[slot.block].walkedRows.empty())
        continue;
      if (layer->tileGradients.size() != layer->tileWeights.size()) {
        layer->tileGradients.assign(layer->tileWeights.size(), 0.0);
        layer->tileUpdates.assign(layer->tileWeights.size(), 0.0);
        layer->tileLastDeltas.assign(layer->tileWeights.size(), 0.0);
        layer->tilePrevDeltas.assign(layer->tileWeights.size(), 0.0);
      }
      if (m_sharesLinks)
        continue; // the records start at 0
      const std::vector<uint8_t> &walked = layer->blocks[slot.block].walkedRows;
      const auto &links = layer->neurons[slot.neuron]->m_inputLinks;
      for (size_t k = 0; k < walked.size() && k < links.size(); ++k) {
        if (!walked[k])
          continue;
        const CLink &link = *links[k];
        const size_t at = slot.base + k * slot.stride;
        layer->tileGradients[at] = link.GetRpropGradient();
        layer->tileUpdates[at] = link.GetRpropUpdate();
        layer->tileLastDeltas[at] = link.GetLastWeightDelta();
        layer->tilePrevDeltas[at] = link.GetPrevWeightDelta();
      }
    }
  }
  m_memoryOwned = true;
}

void CFastLayerPlan::StepLinkRows(SBackward &walk, size_t r0, size_t r1) {
  const SBackward::SBlockRun &run = walk.blockRun;
  const SLayer::SBlock &block = *run.block;
  SLayer &target = *run.target;
  const size_t tileStride = block.sources.size() * kLanes;
  const size_t base = target.tiles[block.firstTile].weights;
  auto step = [&](size_t at, size_t count) {
    const SWalkedLinks links{target.tileWeights.data() + at,    target.tileDeltas.data() + at,
                             target.tileGradients.data() + at,  target.tileUpdates.data() + at,
                             target.tileLastDeltas.data() + at, target.tilePrevDeltas.data() + at,
                             count};
    (*walk.linkStep)(links);
  };
  // Tile by tile: a tile keeps its rows' links side by side, so neighbouring
  // rows of a full tile go in one piece (a part-filled tile's unused lanes
  // hold no links).
  for (size_t q = 0; q < block.tileCount; ++q) {
    const uint32_t used = target.tiles[block.firstTile + q].used;
    const size_t tileBase = base + q * tileStride;
    for (size_t k = r0; k < r1;) {
      const size_t row = walk.entries[run.rows[k]].row;
      size_t next = k + 1;
      if (used == kLanes)
        while (next < r1 && walk.entries[run.rows[next]].row == row + (next - k))
          ++next;
      step(tileBase + row * kLanes, used == kLanes ? (next - k) * kLanes : used);
      k = next;
    }
  }
}

void CFastLayerPlan::StepWalkedLinks(SBackward &walk, const FLinkStep &step, int threads) {
  if (!m_deltasOwned)
    return;
  if (!m_memoryOwned)
    LoadLinkMemory();
  UnshareWeights(); // the step changes the weights
  m_weightsOwned = true;
  walk.linkStep = &step;
  SBackward::SBlockRun &run = walk.blockRun;
  threads = std::max(PoolThreads(threads), 1);
  auto walked = [&](size_t i) {
    return walk.entries[i].target && !walk.neurons[i]->m_teachExcluded;
  };
  for (size_t i = 0; i < walk.entries.size();) {
    if (!walked(i)) {
      ++i;
      continue;
    }
    const SBackward::SEntry &entry = walk.entries[i];
    run.target = entry.target;
    run.block = &entry.target->blocks[entry.block];
    run.rows.clear();
    size_t k = i;
    for (; k < walk.entries.size(); ++k) {
      if (!walked(k))
        continue;
      if (walk.entries[k].target != entry.target || walk.entries[k].block != entry.block)
        break;
      run.rows.push_back(uint32_t(k));
    }
    i = k;
    // A link's step reads and writes six values, mostly from memory: it
    // costs about what 64 link-patterns of a kernel do. The shares take
    // rows as those of a walk over many blocks do (the same on as many
    // threads), so a thread steps the links whose accumulators it has just
    // walked.
    const size_t parts =
        BlockShares(run.rows.size() * run.block->members * 64, threads, run.rows.size());
    if (parts < 2)
      StepLinkRows(walk, 0, run.rows.size());
    else
      RunWalkPieces(this, walk, run.rows.size(), 4, FPK_STEP_LINKS, parts, kFastRowGroup);
  }
  walk.linkStep = nullptr;
}

//===----------------------------------------------------------------------===//
// Backward walk over a pattern block
//===----------------------------------------------------------------------===//

CFastLayerPlan::SLayer &CFastLayerPlan::GetBackwardLayer(const SBackward &walk) {
  return *walk.own;
}

namespace {
/// How a block walk's rule changes the threshold accumulator of a neuron
/// with error term \p d (see WalkBackwardBlock).
inline double ThresholdAccumulation(EBackwardRule rule, double lr, double acc, double d) {
  return rule == BR_SUBTRACT_GRADIENT ? acc - d : acc - lr * d;
}
} // namespace

void CFastLayerPlan::FillBlockRowFactors(const SBackward &walk, const SBlockValues &values,
                                         const uint32_t *neurons, size_t count,
                                         double (*factors)[kBlockPatterns]) const {
  const SBackward::SBlockRun &run = walk.blockRun;
  const SLayer &own = *walk.own;
  const std::vector<uint32_t> &patterns = values.taken;
  const bool scaled = run.rule != BR_SUBTRACT_GRADIENT;
  const double lr = run.lr;
  // A NaN output adds nothing.
  auto factor = [scaled, lr](double x) {
    const double value = std::isnan(x) ? 0.0 : x;
    return scaled ? lr * value : value;
  };
  for (size_t k = 0; k < count; ++k) {
    const double *x = values.outputs + (own.firstGlobal + neurons[k]) * values.stride;
    double *f = factors[k];
    if (patterns.size() == values.patterns) {
      // Every pattern taken (the patterns ascend): no gather.
      for (size_t j = 0; j < patterns.size(); ++j)
        f[j] = factor(x[j]);
      continue;
    }
    for (size_t j = 0; j < patterns.size(); ++j)
      f[j] = factor(x[patterns[j]]);
  }
}

void CFastLayerPlan::FinishBlockErrorTerms(SBackward &walk, SBlockValues &values, uint32_t i,
                                           const double *sums, bool last) {
  const SBackward::SBlockRun &run = walk.blockRun;
  SLayer &own = *walk.own;
  CNeuron &n = *walk.neurons[i];
  const size_t stride = values.stride;
  const size_t at = (own.firstGlobal + i) * stride;
  const double *acts = values.acts + at;
  const double *netInputs = values.netInputs + at;
  double *errors = values.errors + at;
  const std::vector<uint32_t> &patterns = values.taken;
  // Patterns that add nothing hold error terms of 0.
  if (patterns.size() != values.patterns)
    std::fill(errors, errors + stride, 0.0);
  const SActivationParams params = n.GetActivationParams();
  // The error terms first, in code for the neuron's activation function
  // where it is a common one; then the threshold accumulator adds them in
  // pattern order.
  WithActivationOf(n.m_actFunc, [&](auto function) {
    for (uint32_t p : patterns) {
      bool valid = false;
      errors[p] = ActivationDerivative(function, acts[p], netInputs[p], params, valid) * sums[p];
    }
  });
  if (!n.m_locked) {
    double thresholdSum = n.m_thresDeltaSum;
    for (uint32_t p : patterns)
      thresholdSum = ThresholdAccumulation(run.rule, run.lr, thresholdSum, errors[p]);
    n.m_thresDeltaSum = thresholdSum;
  }
  if (!patterns.empty())
    n.m_errorSignal = errors[patterns.back()];
  if (last)
    LoadNeuronState(n, values.acts, values.netInputs, values.outputs,
                    at + values.patterns - 1);
}

void CFastLayerPlan::PrefetchBlockRows(const SBackward &walk, const SBlockValues &values,
                                       const uint32_t *neurons, size_t count) const {
  const SLayer &own = *walk.own;
  const size_t bytes = values.stride * sizeof(double);
  // Plain loops: GCC drops the prefetches of a helper that does nothing
  // else, taking it for a function without effects.
  for (size_t k = 0; k < count; ++k) {
    const size_t at = (own.firstGlobal + neurons[k]) * values.stride;
    const bool terms = walk.sums && walk.neurons[neurons[k]]->m_neuronType != NT_INPUT;
    for (const double *array : {values.outputs, values.acts, values.netInputs}) {
      const char *from = reinterpret_cast<const char *>(array + at);
      for (size_t line = 0; line < bytes; line += 64)
        __builtin_prefetch(from + line, 0, 2);
      if (!terms)
        break;
    }
  }
}

void CFastLayerPlan::WalkBlockRows(SBackward &walk, size_t first, size_t end) {
  const SBackward::SBlockRun &run = walk.blockRun;
  SLayer &target = *run.target;
  const SLayer::SBlock &block = *run.block;
  const SKeptBlocks &walked = *m_kept;
  const size_t tileStride = block.sources.size() * kLanes;
  const size_t base = target.tiles[block.firstTile].weights;
  // Block after block, a handful of rows at a time with their factors and
  // sums on the stack: a block's error terms stay in the cache while the
  // rows go by, and so do the share's links from one block to the next.
  constexpr size_t kGroup = 16;
  SBlockRow rows[kGroup];
  alignas(64) double factors[kGroup][kBlockPatterns];
  alignas(64) double sums[kGroup][kBlockPatterns];
  for (size_t b = 0; b < walked.walkingCount; ++b) {
    SBlockValues &values = walked.walking[b];
    const SBackward::SBlockRun::SPart &part = run.parts[b];
    const bool last = b + 1 == walked.walkingCount;
    for (size_t r0 = first; r0 < end; r0 += kGroup) {
      const size_t count = std::min(kGroup, end - r0);
      const uint32_t *neurons = run.rows.data() + r0;
      // The next block's values of these rows come from memory (blocks
      // run apart stream them there) while this block's are walked.
      if (b + 1 < walked.walkingCount)
        PrefetchBlockRows(walk, walked.walking[b + 1], neurons, count);
      FillBlockRowFactors(walk, values, neurons, count, factors);
      for (size_t k = 0; k < count; ++k) {
        const size_t offset = base + size_t(walk.entries[neurons[k]].row) * kLanes;
        rows[k] = {target.Weights() + offset, target.tileDeltas.data() + offset,
                   factors[k], sums[k]};
      }
      // Each pattern's sum adds its targets in order (padding patterns read
      // error terms of 0 and are not used).
      if (walk.sums)
        WalkBlockRowSums(part.targetErrors, block.members, values.stride, tileStride, rows,
                         count);
      // Each link adds the patterns' changes in pattern order.
      WalkBlockRowChanges(run.rule, part.byPattern.data(), values.taken.size(), block.tileCount,
                          tileStride, rows, count);
      // The rows' sums are complete: their neurons' error terms.
      for (size_t k = 0; k < count; ++k)
        if (walk.neurons[neurons[k]]->m_neuronType != NT_INPUT)
          FinishBlockErrorTerms(walk, values, neurons[k], sums[k], last);
    }
  }
}

void CFastLayerPlan::WalkBlockTiles(SBackward &walk, size_t q0, size_t q1,
                                    std::vector<double> &scratch) {
  const SBackward::SBlockRun &run = walk.blockRun;
  const SLayer::SBlock &block = *run.block;
  if (q0 == q1)
    return;
  SLayer &target = *run.target;
  // Walks by tiles go over one block.
  const SBlockValues &values = m_kept->walking[0];
  const size_t stride = values.stride;
  const std::vector<uint32_t> &patterns = values.taken;
  const size_t taken = patterns.size();
  const size_t tileStride = block.sources.size() * kLanes;
  // The error terms of this share's targets by taken pattern, then tile and
  // lane (padding lanes 0).
  const size_t lanes = (q1 - q0) * kLanes;
  scratch.resize(taken * lanes);
  const double *errors = values.errors + target.firstGlobal * stride;
  for (size_t q = q0; q < q1; ++q) {
    const SLayer::STile &tile = target.tiles[block.firstTile + q];
    for (uint32_t l = 0; l < kLanes; ++l) {
      const size_t t = (q - q0) * kLanes + l;
      if (l >= tile.used) {
        for (size_t j = 0; j < taken; ++j)
          scratch[j * lanes + t] = 0.0;
        continue;
      }
      const double *e = errors + size_t(tile.lanes[l]) * stride;
      for (size_t j = 0; j < taken; ++j)
        scratch[j * lanes + t] = e[patterns[j]];
    }
  }
  const size_t base = target.tiles[block.firstTile].weights + q0 * tileStride;
  constexpr size_t kGroup = 16;
  SBlockRow rows[kGroup];
  alignas(64) double factors[kGroup][kBlockPatterns];
  for (size_t r0 = 0; r0 < run.rows.size(); r0 += kGroup) {
    const size_t count = std::min(kGroup, run.rows.size() - r0);
    const uint32_t *neurons = run.rows.data() + r0;
    FillBlockRowFactors(walk, values, neurons, count, factors);
    for (size_t k = 0; k < count; ++k) {
      const size_t offset = base + size_t(walk.entries[neurons[k]].row) * kLanes;
      rows[k] = {target.Weights() + offset, target.tileDeltas.data() + offset,
                 factors[k], nullptr};
    }
    WalkBlockRowChanges(run.rule, scratch.data(), taken, q1 - q0, tileStride, rows, count);
  }
}

void CFastLayerPlan::BeginWalkBlocks(const std::vector<uint32_t> &patterns) {
  if (!m_kept)
    m_kept = std::make_unique<SKeptBlocks>();
  SKeptBlocks &kept = *m_kept;
  if (kept.active) {
    for (SBlockValues &values : kept.blocks)
      values.taken.clear();
    for (uint32_t p : patterns)
      kept.blocks[p / kBlockPatterns].taken.push_back(p % kBlockPatterns);
    kept.walking = kept.blocks.data();
    kept.walkingCount = kept.blocks.size();
    return;
  }
  SBlockValues &own = kept.own;
  own.patterns = m_blockPatterns;
  own.stride = m_blockStride;
  own.outputs = m_blockOutputs.data();
  own.acts = m_blockActs.data();
  own.netInputs = m_blockNetInputs.data();
  own.errors = m_blockErrors.data();
  own.taken = patterns;
  kept.walking = &own;
  kept.walkingCount = 1;
}

void CFastLayerPlan::GatherWalkErrors(SBackward &walk, size_t first, size_t end) {
  SBackward::SBlockRun &run = walk.blockRun;
  const SLayer &target = *run.target;
  const SLayer::SBlock &block = *run.block;
  const SKeptBlocks &walked = *m_kept;
  const size_t lanes = size_t(block.tileCount) * kLanes;
  for (size_t b = first; b < end; ++b) {
    const SBlockValues &values = walked.walking[b];
    SBackward::SBlockRun::SPart &part = run.parts[b];
    const size_t stride = values.stride;
    const double *errors = values.errors + target.firstGlobal * stride;
    if (!walk.sums) {
      part.targetErrors = nullptr;
    } else if (block.neighbourTargets) {
      part.targetErrors = errors + size_t(target.tiles[block.firstTile].lanes[0]) * stride;
    } else {
      part.byTarget.assign(lanes * stride, 0.0);
      for (uint32_t q = 0; q < block.tileCount; ++q) {
        const SLayer::STile &tile = target.tiles[block.firstTile + q];
        for (uint32_t l = 0; l < tile.used; ++l)
          std::copy_n(errors + size_t(tile.lanes[l]) * stride, stride,
                      part.byTarget.data() + (size_t(q) * kLanes + l) * stride);
      }
      part.targetErrors = part.byTarget.data();
    }
    // A tile's lanes of one pattern at a time (padding lanes 0).
    const std::vector<uint32_t> &blockTaken = values.taken;
    part.byPattern.resize(blockTaken.size() * lanes);
    for (uint32_t q = 0; q < block.tileCount; ++q) {
      const SLayer::STile &tile = target.tiles[block.firstTile + q];
      const double *e[kLanes];
      for (uint32_t l = 0; l < tile.used; ++l)
        e[l] = errors + size_t(tile.lanes[l]) * stride;
      for (size_t j = 0; j < blockTaken.size(); ++j) {
        double *to = part.byPattern.data() + j * lanes + size_t(q) * kLanes;
        const uint32_t p = blockTaken[j];
        for (uint32_t l = 0; l < kLanes; ++l)
          to[l] = l < tile.used ? e[l][p] : 0.0;
      }
    }
  }
}

void CFastLayerPlan::WalkBackwardBlock(SBackward &walk, EBackwardRule rule, double lr,
                                       const std::vector<uint32_t> &patterns, int threads) {
  if (!m_deltasOwned)
    LoadDeltas();
  BeginWalkBlocks(patterns);
  const SKeptBlocks &walked = *m_kept;
  SBackward::SBlockRun &run = walk.blockRun;
  run.rule = rule;
  run.lr = lr;
  if (run.parts.size() < walked.walkingCount)
    run.parts.resize(walked.walkingCount);
  size_t taken = 0;
  for (size_t b = 0; b < walked.walkingCount; ++b)
    taken += walked.walking[b].taken.size();
  auto isWalked = [&](size_t i) {
    return walk.entries[i].target && !walk.neurons[i]->m_teachExcluded;
  };
  threads = std::max(PoolThreads(threads), 1);
  for (size_t i = 0; i < walk.entries.size();) {
    if (!isWalked(i)) {
      ++i;
      continue;
    }
    const SBackward::SEntry &entry = walk.entries[i];
    SLayer &target = *entry.target;
    const SLayer::SBlock &block = target.blocks[entry.block];
    run.target = &target;
    run.block = &block;
    run.rows.clear();
    size_t k = i;
    for (; k < walk.entries.size(); ++k) {
      if (!isWalked(k))
        continue;
      if (walk.entries[k].target != entry.target || walk.entries[k].block != entry.block)
        break;
      run.rows.push_back(uint32_t(k));
    }
    i = k;
    const size_t work = run.rows.size() * block.members * taken;
    if (!walk.sums && walked.walkingCount == 1) {
      // Without sums every tile stands alone: each share takes a range of
      // tiles of every row, the tiles it sums in the think step. (Over
      // several blocks, each share takes rows instead: it then reads only
      // its rows' values of every block.)
      const size_t parts = BlockShares(work, threads, block.tileCount);
      if (parts < 2)
        WalkBlockTiles(walk, 0, block.tileCount, run.scratch);
      else
        RunWalkPieces(this, walk, block.tileCount, 2, FPK_BLOCK_TILES, parts);
      continue;
    }
    // Per block, the targets' error terms by target (where the block keeps
    // them when the targets are neighbours) and by taken pattern. A term is
    // copied from memory another thread wrote: it costs about what 16
    // link-patterns of a kernel do.
    const size_t gathers = walked.walkingCount * size_t(block.tileCount) * kLanes * kBlockPatterns;
    const size_t gatherParts = BlockShares(16 * gathers, threads, walked.walkingCount);
    if (gatherParts < 2)
      GatherWalkErrors(walk, 0, walked.walkingCount);
    else
      RunWalkPieces(this, walk, walked.walkingCount, 1, FPK_WALK_ERRORS, gatherParts);
    const size_t parts = BlockShares(walk.sums ? 2 * work : work, threads, run.rows.size());
    if (parts < 2)
      WalkBlockRows(walk, 0, run.rows.size());
    else
      RunWalkPieces(this, walk, run.rows.size(), 4, FPK_BLOCK_ROWS, parts, kFastRowGroup);
  }
  FinishUnwalkedErrorTerms(walk);
}

void CFastLayerPlan::FinishUnwalkedErrorTerms(SBackward &walk) {
  const SKeptBlocks &walked = *m_kept;
  SLayer &own = *walk.own;
  for (uint32_t i : walk.termNeurons) {
    CNeuron &n = *walk.neurons[i];
    const bool rowDone = walk.sums && walk.entries[i].target && !n.m_teachExcluded &&
                         n.m_neuronType != NT_INPUT;
    if (rowDone)
      continue;
    for (size_t b = 0; b < walked.walkingCount; ++b) {
      SBlockValues &values = walked.walking[b];
      if (n.m_teachExcluded || n.m_neuronType == NT_INPUT) {
        // The error term stays; only a neuron that is some walk's target
        // (one with input links) has its terms read.
        if (!n.m_inputLinks.empty()) {
          double *errors = values.errors + (own.firstGlobal + i) * values.stride;
          std::fill(errors, errors + values.stride, n.m_errorSignal);
        }
        continue;
      }
      // No walked link (a list with a neuron that takes an error term has
      // sums): the sums are 0.
      FinishBlockErrorTerms(walk, values, i, kNoSums, b + 1 == walked.walkingCount);
    }
  }
}

//===----------------------------------------------------------------------===//
// Copies of the net that share its links
//===----------------------------------------------------------------------===//

bool CFastLayerPlan::IsSelfContained(const CNeuronNet &net, size_t links) {
  if (m_sharesLinks)
    return false;
  for (const auto &layer : m_layers) {
    // A link FD_ALL transports is read and written in the link; a loop-back
    // is read from it.
    if (!layer->loopBacks.empty() || layer->realTransports != 0)
      return false;
    // A neuron not compiled reads and writes its links itself.
    auto all = [](const std::vector<uint8_t> &flags) {
      return std::all_of(flags.begin(), flags.end(), [](uint8_t f) { return f != 0; });
    };
    if (!all(layer->fastIn) || !all(layer->fastOut))
      return false;
  }
  if (!m_backwardBuilt)
    BuildBackward(net);
  return CountWalkedLinks() == links;
}

std::unique_ptr<CFastLayerPlan> CFastLayerPlan::CopyForLinkSharingNet(
    const std::vector<CNeuronLayer *> &lists,
    const std::function<CNeuron *(const CNeuron *)> &copyOf) const {
  if (m_sharesLinks || !m_backwardBuilt || lists.size() != m_layers.size())
    return nullptr;
  std::unique_ptr<CFastLayerPlan> copy(new CFastLayerPlan);
  // Every compiled source is a neuron of the plan: the copies' outputs take
  // the originals' places.
  std::unordered_map<const double *, const double *> outputs;
  for (const auto &layer : m_layers) {
    for (const CNeuron *neuron : layer->neurons) {
      const CNeuron *neuronCopy = copyOf(neuron);
      if (!neuronCopy)
        return nullptr;
      outputs.emplace(&neuron->m_output, &neuronCopy->m_output);
    }
  }
  bool complete = true;
  auto output = [&](const double *source) {
    auto it = outputs.find(source);
    complete = complete && it != outputs.end();
    return it != outputs.end() ? it->second : source;
  };
  std::unordered_map<const SLayer *, SLayer *> layerCopies;
  for (size_t l = 0; l < m_layers.size(); ++l) {
    const SLayer &from = *m_layers[l];
    if (!from.loopBacks.empty() || lists[l]->GetCount() != from.neurons.size())
      return nullptr;
    auto layer = std::make_unique<SLayer>();
    layer->list = lists[l];
    for (const CNeuron *neuron : from.neurons)
      layer->neurons.push_back(copyOf(neuron));
    layer->signatures = from.signatures;
    layer->fastIn = from.fastIn;
    layer->fastOut = from.fastOut;
    layer->sourceIndex = from.sourceIndex;
    layer->before.assign(from.neurons.size(), 0.0);
    for (const SLayer::SBlock &fromBlock : from.blocks) {
      SLayer::SBlock block;
      for (const double *source : fromBlock.sources)
        block.sources.push_back(output(source));
      block.values.assign(fromBlock.sources.size(), 0.0);
      block.nonZero.assign(fromBlock.sources.size(), 0);
      block.firstTile = fromBlock.firstTile;
      block.tileCount = fromBlock.tileCount;
      block.members = fromBlock.members;
      block.walkedRows = fromBlock.walkedRows;
      if (!block.walkedRows.empty())
        block.errors.assign(size_t(block.tileCount) * kLanes, 0.0);
      block.sourceRows = fromBlock.sourceRows;
      block.neighbourSources = fromBlock.neighbourSources;
      block.neighbourTargets = fromBlock.neighbourTargets;
      layer->blocks.push_back(std::move(block));
    }
    layer->tiles = from.tiles;
    layer->tileWeights.assign(from.Weights(), from.Weights() + from.tileWeights.size());
    layer->rows = from.rows;
    layer->rowWeights = from.rowWeights;
    for (const double *source : from.rowSources)
      layer->rowSources.push_back(output(source));
    layer->others = from.others;
    layer->units = from.units;
    layer->slots = from.slots;
    PointSlotsAtSources(*layer);
    layer->firstGlobal = from.firstGlobal;
    layer->rowSourceRows = from.rowSourceRows;
    layer->inputsOnly = from.inputsOnly;
    layer->skippableWeights = from.skippableWeights;
    layer->links = from.links;
    layer->transports = from.transports;
    layer->realTransports = from.realTransports;
    layer->walkedDeferred = from.walkedDeferred;
    layerCopies.emplace(&from, layer.get());
    copy->m_layers.push_back(std::move(layer));
  }
  if (!complete)
    return nullptr;
  for (const SSource &from : m_sources) {
    SSource source;
    source.neuron = copyOf(from.neuron);
    source.real = from.real;
    source.walked = from.walked;
    copy->m_sources.push_back(std::move(source));
  }
  for (const auto &from : m_backward) {
    auto walk = std::make_unique<SBackward>();
    walk->own = layerCopies.at(from->own);
    walk->list = walk->own->list;
    for (const CNeuron *neuron : from->neurons)
      walk->neurons.push_back(copyOf(neuron));
    for (const SBackward::SEntry &entry : from->entries)
      walk->entries.push_back({entry.target ? layerCopies.at(entry.target) : nullptr,
                               entry.block, entry.row});
    walk->sums = from->sums;
    walk->termNeurons = from->termNeurons;
    walk->rows.reserve(walk->neurons.size());
    copy->m_backward.push_back(std::move(walk));
  }
  copy->m_backwardBuilt = true;
  copy->m_walkBuild = m_walkBuild;
  copy->m_sharesLinks = true;
  copy->m_deferral = FD_ALL;
  copy->m_primed = true; // no loop-back read: the step reads the outputs
  copy->m_blockable = m_blockable;
  copy->m_stats = m_stats;
  return copy;
}

//===----------------------------------------------------------------------===//
// Batch commits over copies of the net
//===----------------------------------------------------------------------===//

bool CFastLayerPlan::TakeTeachState() {
  if (!m_backwardBuilt || (!m_sharesLinks && kv_linkwatch::g_links.Epoch() != m_linkEpoch))
    return false;
  if (!m_sharesLinks && kv_linkwatch::g_weights.Epoch() != m_weightEpoch)
    RefreshWeights(); // the rows the plan owns stay as they are
  if (!m_deltasOwned)
    LoadDeltas();
  m_weightsOwned = true;
  return true;
}

bool CFastLayerPlan::WalksLike(const CFastLayerPlan &other) const {
  if (!m_backwardBuilt || !other.m_backwardBuilt || m_layers.size() != other.m_layers.size())
    return false;
  for (size_t l = 0; l < m_layers.size(); ++l) {
    const SLayer &a = *m_layers[l], &b = *other.m_layers[l];
    if (a.tileWeights.size() != b.tileWeights.size() || a.blocks.size() != b.blocks.size() ||
        a.tiles.size() != b.tiles.size())
      return false;
    for (size_t k = 0; k < a.blocks.size(); ++k) {
      const SLayer::SBlock &x = a.blocks[k], &y = b.blocks[k];
      if (x.walkedRows != y.walkedRows || x.firstTile != y.firstTile ||
          x.tileCount != y.tileCount || x.sources.size() != y.sources.size())
        return false;
    }
    for (size_t q = 0; q < a.tiles.size(); ++q)
      if (a.tiles[q].weights != b.tiles[q].weights || a.tiles[q].used != b.tiles[q].used ||
          a.tiles[q].block != b.tiles[q].block)
        return false;
  }
  return true;
}

size_t CFastLayerPlan::CountWalkedLinks() const {
  size_t links = 0;
  for (const auto &layer : m_layers) {
    for (const SLayer::SBlock &block : layer->blocks) {
      if (block.walkedRows.empty())
        continue;
      const size_t rows = size_t(std::count(block.walkedRows.begin(), block.walkedRows.end(), 1));
      for (uint32_t q = 0; q < block.tileCount; ++q)
        links += rows * layer->tiles[block.firstTile + q].used;
    }
  }
  return links;
}

void CFastLayerPlan::CopyWeightsTo(SSharedWeights &shared) const {
  shared.layers.resize(m_layers.size());
  for (size_t l = 0; l < m_layers.size(); ++l) {
    const SLayer &layer = *m_layers[l];
    shared.layers[l].assign(layer.Weights(), layer.Weights() + layer.tileWeights.size());
  }
}

bool CFastLayerPlan::ShareWeights(SSharedWeights &shared) {
  UnshareWeights();
  if (shared.layers.size() != m_layers.size())
    return false;
  for (size_t l = 0; l < m_layers.size(); ++l) {
    const std::vector<double> &own = m_layers[l]->tileWeights;
    const std::vector<double> &values = shared.layers[l];
    // Bit for bit: a -0.0 is not a +0.0, and a NaN is its own bits.
    if (values.size() != own.size() ||
        (!own.empty() && std::memcmp(values.data(), own.data(), own.size() * sizeof(double)) != 0))
      return false;
  }
  for (size_t l = 0; l < m_layers.size(); ++l)
    m_layers[l]->sharedWeights = shared.layers[l].data();
  m_sharedWeights = &shared;
  return true;
}

void CFastLayerPlan::UnshareWeights() {
  if (!m_sharedWeights)
    return;
  for (auto &layer : m_layers) {
    std::copy_n(layer->sharedWeights, layer->tileWeights.size(), layer->tileWeights.data());
    layer->sharedWeights = nullptr;
  }
  m_sharedWeights = nullptr;
}

void CFastLayerPlan::BeginWalkedCommit(const std::vector<SBackward *> &stepped, size_t shares) {
  UnshareWeights(); // the step changes this plan's weights
  // The RPROP values and last changes the step reads come from the links
  // in the shares, side by side.
  m_memoryPending = !m_memoryOwned;
  if (m_memoryPending) {
    for (auto &layer : m_layers) {
      if (layer->tileGradients.size() == layer->tileWeights.size())
        continue;
      layer->tileGradients.assign(layer->tileWeights.size(), 0.0);
      layer->tileUpdates.assign(layer->tileWeights.size(), 0.0);
      layer->tileLastDeltas.assign(layer->tileWeights.size(), 0.0);
      layer->tilePrevDeltas.assign(layer->tileWeights.size(), 0.0);
    }
  }
  // Which rows the step moves.
  for (auto &layer : m_layers)
    for (SLayer::SBlock &block : layer->blocks)
      block.stepRows.assign(block.walkedRows.size(), 0);
  for (const SBackward *walk : stepped) {
    for (size_t i = 0; i < walk->entries.size(); ++i) {
      const SBackward::SEntry &entry = walk->entries[i];
      if (entry.target && !walk->neurons[i]->m_teachExcluded)
        entry.target->blocks[entry.block].stepRows[entry.row] = 1;
    }
  }
  // Runs of neighbouring rows of a full tile, a few rows each so that the
  // shares come out even.
  constexpr size_t kRunRows = 8;
  m_commitRuns.clear();
  size_t total = 0;
  for (uint32_t l = 0; l < m_layers.size(); ++l) {
    SLayer &layer = *m_layers[l];
    for (const SLayer::SBlock &block : layer.blocks) {
      if (block.walkedRows.empty())
        continue;
      const size_t tileStride = block.sources.size() * kLanes;
      const size_t base = layer.tiles[block.firstTile].weights;
      const size_t rowCount = block.walkedRows.size();
      for (size_t q = 0; q < block.tileCount; ++q) {
        const uint32_t used = layer.tiles[block.firstTile + q].used;
        const size_t tileBase = base + q * tileStride;
        for (size_t r = 0; r < rowCount;) {
          if (!block.walkedRows[r]) {
            ++r;
            continue;
          }
          const bool step = block.stepRows[r] != 0;
          size_t next = r + 1;
          if (used == kLanes)
            while (next < rowCount && next - r < kRunRows && block.walkedRows[next] &&
                   (block.stepRows[next] != 0) == step)
              ++next;
          const size_t count = used == kLanes ? (next - r) * kLanes : used;
          m_commitRuns.push_back({l, uint32_t(block.firstTile + q), uint32_t(r), step,
                                  tileBase + r * kLanes, count});
          total += count;
          r = next;
        }
      }
    }
  }
  // Shares of about equal numbers of links.
  shares = std::max<size_t>(shares, 1);
  m_commitShares.assign(shares + 1, m_commitRuns.size());
  m_commitShares[0] = 0;
  size_t run = 0, done = 0;
  for (size_t share = 1; share < shares; ++share) {
    const size_t target = total * share / shares;
    while (run < m_commitRuns.size() && done + m_commitRuns[run].count / 2 < target)
      done += m_commitRuns[run++].count;
    m_commitShares[share] = run;
  }
}

void CFastLayerPlan::CommitWalkedShare(const std::vector<CFastLayerPlan *> &copies,
                                       const FLinkStep *step, size_t share,
                                       SSharedWeights *shared) {
  if (share + 1 >= m_commitShares.size())
    return;
  for (size_t r = m_commitShares[share]; r < m_commitShares[share + 1]; ++r) {
    const SCommitRun &run = m_commitRuns[r];
    SLayer &layer = *m_layers[run.layer];
    const size_t n = run.count;
    // The accumulators, copy after copy.
    double *const deltas = layer.tileDeltas.data() + run.at;
    for (CFastLayerPlan *copy : copies)
      AddAndClear(deltas, copy->m_layers[run.layer]->tileDeltas.data() + run.at, n);
    const SWalkedLinks links{layer.tileWeights.data() + run.at,    deltas,
                             layer.tileGradients.data() + run.at,  layer.tileUpdates.data() + run.at,
                             layer.tileLastDeltas.data() + run.at, layer.tilePrevDeltas.data() + run.at,
                             n};
    if (m_memoryPending)
      LoadRunMemory(run);
    if (run.step && step)
      (*step)(links);
    // The copies change their weights by the difference to the first
    // copy's, as ChangeWeight does (which also limits the sum); those that
    // share their weights change them once.
    if (shared)
      ChangeWeightsToward(shared->layers[run.layer].data() + run.at, links.weights, n);
    for (CFastLayerPlan *copy : copies)
      if (!shared || copy->m_sharedWeights != shared)
        ChangeWeightsToward(copy->m_layers[run.layer]->Weights() + run.at, links.weights, n);
  }
}

void CFastLayerPlan::LoadRunMemory(const SCommitRun &run) {
  if (m_sharesLinks)
    return; // the records start at 0 (BeginWalkedCommit)
  SLayer &layer = *m_layers[run.layer];
  const SLayer::STile &tile = layer.tiles[run.tile];
  const size_t lanes = std::min<size_t>(tile.used, run.count);
  for (size_t k = 0; k * kLanes < run.count; ++k) {
    for (size_t lane = 0; lane < lanes; ++lane) {
      const CLink &link = *layer.neurons[tile.lanes[lane]]->m_inputLinks[run.row + k];
      const size_t at = run.at + k * kLanes + lane;
      layer.tileGradients[at] = link.GetRpropGradient();
      layer.tileUpdates[at] = link.GetRpropUpdate();
      layer.tileLastDeltas[at] = link.GetLastWeightDelta();
      layer.tilePrevDeltas[at] = link.GetPrevWeightDelta();
    }
  }
}

void CFastLayerPlan::EndWalkedCommit() {
  if (m_memoryPending)
    m_memoryOwned = true;
  m_memoryPending = false;
}
