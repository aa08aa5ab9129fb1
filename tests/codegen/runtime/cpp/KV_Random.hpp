// KV_Random.hpp - part of the test runtime for exported C++ nets; the random
// unit lives with the think step in KV_ThinkCore.inc.
#pragma once

#include <cmath>
