// KV_NeuralLink.h - part of the test runtime for exported C++ nets (nothing to add).
#pragma once
