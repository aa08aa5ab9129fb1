// KV_NeuralNet.hpp - the test runtime for an exported C++ net: the think step
// over the tables of NeuralNetDef, registered with the runner under the net's
// name.
#include "../KV_RunnerApi.h"

#include <cmath>

#define KV_STRINGIFY2(x) #x
#define KV_STRINGIFY(x) KV_STRINGIFY2(x)

namespace NET_NAME
{
using std::exp;
using std::fabs;
using std::log;
using std::sqrt;
using std::tanh;

#define NP(i) NeuralNetDef::NEURON_PARMS[i]
#define IP(i) NeuralNetDef::NEURON_PARMS_INPUT[i]
#define HP(i) NeuralNetDef::NEURON_PARMS_HIDDEN[i]
#define OP(i) NeuralNetDef::NEURON_PARMS_OUTPUT[i]
#define LP(l) NeuralNetDef::NEURAL_LINK_PARMS[l]
#define LD(l) NeuralNetDef::ACT_SUM_POST_PROC_LAYERS[l]
#define AF(x) EActFunc::AF_##x
#define IFN(x) EInputFunc::IF_##x
#define OFL(x) EOutFireLevel::OFL_##x
#define KVCONST(x) NeuralNetDef::x

#include "../KV_ThinkCore.inc"

namespace
{
const SKvNetApi kApi = {KV_STRINGIFY(NET_NAME), KV_IN_NEURON_COUNT, KV_NEURON_TOTAL,
                        KV_OUT_NEURON_COUNT, KvSetInput, KvThinkStep, KvGetActivation,
                        KvGetOutputValue};
struct SRegistrar
{
    SRegistrar() { KvRegisterNet(&kApi); }
} registrar;
} // namespace
} // namespace NET_NAME
