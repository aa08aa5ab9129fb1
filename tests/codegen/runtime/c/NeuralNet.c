/* NeuralNet.c - the test runtime for an exported C net: the think step over
 * the tables of NeuralNetDef.c and the runner's interface object.
 *
 * A net's translation unit is a small wrapper that includes the net's
 * NeuralNetDef.c and then this file. Several nets link into one program: the
 * wrapper renames the net's tables and constants by macros and names the
 * interface object (KV_NET_API) and the net (KV_NET_NAME). */
#ifndef _NEURAL_NET_DEF_H_
#include "NeuralNetDef.h"
#endif
#include "../KV_RunnerApi.h"

#include <math.h>

#ifndef KV_NET_API
#define KV_NET_API kvNetApi
#endif
#ifndef KV_NET_NAME
#define KV_NET_NAME "C"
#endif

#define NP(i) NEURON_PARMS[i]
#define IP(i) NEURON_PARMS_INPUT[i]
#define HP(i) NEURON_PARMS_HIDDEN[i]
#define OP(i) NEURON_PARMS_OUTPUT[i]
#define LP(l) NEURAL_LINK_PARMS[l]
#define LD(l) ACT_SUM_POST_PROC_LAYERS[l]
#define AF(x) KV_AF_##x
#define IFN(x) KV_IF_##x
#define OFL(x) KV_OFL_##x
#define KVCONST(x) KV_##x

#include "../KV_ThinkCore.inc"

const SKvNetApi KV_NET_API = {KV_NET_NAME, KV_IN_NEURON_COUNT, KV_NEURON_TOTAL, KV_OUT_NEURON_COUNT,
                              KvSetInput, KvThinkStep, KvGetActivation, KvGetOutputValue};
