// KV_NeuralLink.hpp - part of the test runtime for exported C++ nets; the neurons and links
// are computed by KV_NeuralNet.hpp.
#pragma once
