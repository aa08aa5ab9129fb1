// KV_Neuron.h - part of the test runtime for exported C++ nets (nothing to add).
#pragma once
