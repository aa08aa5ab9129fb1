/* NeuralNet.c - the test runtime for an exported C net: the think step over
 * the tables of NeuralNetDef.c and the runner's interface. */
#include "NeuralNetDef.h"
#include "../KV_RunnerApi.h"

#include <math.h>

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

static const SKvNetApi s_api = {"C", KV_IN_NEURON_COUNT, KV_NEURON_TOTAL, KV_OUT_NEURON_COUNT,
                                KvSetInput, KvThinkStep, KvGetActivation, KvGetOutputValue};

int main(int argc, char **argv) {
  return argc == 2 ? KvRunNet(&s_api, argv[1]) : 2;
}
