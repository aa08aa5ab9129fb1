// KV_NN_Types.h - basic types of the test runtime for exported C++ nets.
#pragma once

using FLOAT32 = float;
using FLOAT64 = double;
