//===- NetAnalyser.h - Figures of a net --------------------------*- C++ -*-===//
//
// CNetAnalyser counts a net's figures: neurons per layer, links, layers,
// which activation and input functions occur, and whether delays, recovery
// times, sustain or fire thresholds are in use. The net owns one and has it
// recount after each structure analysis; the net information, the choice of
// lesson-parallel teaching and the code export read the figures.
//
// The figures are valid from one Analyse to the next reset of the net's
// structure; readers that find them not valid call Analyse themselves. The
// analyser runs on the thread that analyses the net.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CNeuron;
class CNeuronNet;

/// The figures of one net (see the file comment).
class CNetAnalyser {
public:
  /// The number of activation functions (EActFunc 0..13).
  static constexpr size_t kActFuncCount = 14;

  /// An analyser of \p net with every figure cleared and not valid.
  explicit CNetAnalyser(CNeuronNet &net);
  CNetAnalyser(const CNetAnalyser &) = delete;
  CNetAnalyser &operator=(const CNetAnalyser &) = delete;
  virtual ~CNetAnalyser();

  /// Recounts every figure. Runs the net's structure analysis first when the
  /// structure is not valid. Neurons of the isolated list count only in the
  /// neuron count. Ends with valid set; never fails.
  void Analyse();

  /// Clears every figure to 0 and false and the leakage to -1.0, marks the
  /// analyser empty and not valid (the net does this when its structure is
  /// reset).
  void Clear();

  /// The net counted.
  CNeuronNet &GetNet() const { return m_net; }

  /// The lowest activation of activation function \p actFunc: 0 for
  /// LOGISTIC, BINARY, SOFTPLUS and SOFTMAX; -FLT_MAX for IDENTICAL,
  /// IDENT. 0 TO 1, IDENT. -1 TO 1, RELU, BINARY DIFF., ELU and GELU; -1 for
  /// the others and for any value outside 0..13.
  static double LowestActivation(uint8_t actFunc);

  // The figures of the last Analyse. "Counted" neurons are all neurons
  // except those of the isolated list; input neurons count as layer -3 and
  // output neurons as layer -1 whatever index they store.

  /// Every neuron of the net, isolated ones included.
  uint64_t m_neuronCount = 0;
  /// Counted neurons of layer -3.
  uint64_t m_inputCount = 0;
  /// Counted neurons of a hidden layer or the context list.
  uint64_t m_hiddenCount = 0;
  /// Counted neurons of layer -1.
  uint64_t m_outputCount = 0;
  /// Output links of counted neurons.
  uint64_t m_linkCount = 0;
  /// Greatest length of those links.
  uint64_t m_maxLinkLength = 0;
  /// Sum over counted neurons of their greatest output link length (1 for a
  /// neuron without output links).
  uint64_t m_outputHistorySize = 0;
  /// Greatest outputRecovTime of the counted neurons.
  uint64_t m_maxRecoveryTime = 0;
  /// Greatest number of input links of one counted neuron.
  uint64_t m_maxInputLinks = 0;
  /// Layers (hidden, context, output) whose SOFTMAX flag is set.
  uint64_t m_softmaxLayerCount = 0;
  /// Hidden layers, plus one each for a non-empty context list, output layer
  /// and input layer.
  uint64_t m_layerCount = 0;
  /// expLogistic of the first LOGISTIC neuron.
  double m_logisticSteepness = 0.0;
  /// parmTanHyp of the first TAN HYP neuron.
  double m_tanhSteepness = 0.0;
  /// leakage of the first neuron whose function uses it; -1.0 when none.
  double m_leakage = -1.0;
  /// binDiffSlope of the first BINARY DIFF. neuron.
  double m_binDiffSlope = 0.0;
  /// alphaElu of the first ELU neuron.
  double m_eluAlpha = 0.0;
  /// Some counted neuron outputs something other than its activation.
  bool m_fireLevelNotActivation = false;
  /// Some counted input neuron normalises.
  bool m_inputNormalizationUsed = false;
  /// Some counted output neuron normalises.
  bool m_outputNormalizationUsed = false;
  /// Some counted input neuron has sustain below 1, or some other counted
  /// neuron sustain above 0.
  bool m_sustainUsed = false;
  /// Some counted neuron has a fire threshold above its function's lowest
  /// activation.
  bool m_fireThresholdsUsed = false;
  /// Two neurons of one function carry different steepness, slope or alpha.
  bool m_parametersDiffer = false;
  /// Two neurons carry different leakage.
  bool m_leakageDiffers = false;
  /// Per EActFunc: some counted neuron outside the input layer uses it.
  std::array<bool, kActFuncCount> m_functionUsed{};
  /// Fire level not activation, or max link length above 1, or fire
  /// thresholds used.
  bool m_firingModelNeeded = false;
  /// Some counted neuron's input function is not SUM.
  bool m_nonSumInputUsed = false;
  /// Some counted neuron's input function is RAND.
  bool m_randInputUsed = false;
  /// Set by Analyse, cleared by Clear.
  bool m_valid = false;
  /// No neuron was counted.
  bool m_empty = true;

private:
  /// Adds \p neuron (not isolated) to the figures.
  void CountNeuron(const CNeuron &neuron, int32_t layer);
  /// Counts the function parameters and the leakage of \p neuron.
  void CountParameters(const CNeuron &neuron);
  /// Counts the layers and SOFTMAX layers (structure valid).
  void CountLayers();

  CNeuronNet &m_net;
};
