//===- NeuronLayer.h - One layer list of a net -------------------*- C++ -*-===//
//
// CNeuronLayer is a neuron list that the net uses as one of its layer lists
// (input layer, context list, hidden layers, output layer, isolated list,
// loop-back sources). Beyond the list it keeps what the think step's SOFTMAX
// normalisation needs: whether the layer holds a SOFTMAX neuron, and the sums
// of the last normalisation.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/NeuronList.h"

/// A layer list of a net (neurons not owned).
class CNeuronLayer : public CNeuronList {
public:
  CNeuronLayer() = default;

  /// The sum of the activations of all neurons of the layer in the last
  /// SOFTMAX normalisation.
  double m_activationSum = 0.0;
  /// The sum of the activations of the layer's SOFTMAX neurons in that
  /// normalisation (before it divided them).
  double m_softmaxSum = 0.0;
  /// The layer holds at least one SOFTMAX neuron (set by the structure
  /// analysis; false for a new list).
  bool m_hasSoftmax = false;
};
