// KV_NeuralNet.h - the test runtime's declarations for an exported C++ net,
// included by the net's header after its namespace.
#pragma once

#include "../KV_RunnerApi.h"
