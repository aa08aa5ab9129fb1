//===- ScriptStructureTypes.h - Structures scripts add in one step -*- C++ -*-===//
//
// The three script types that describe what the script functions
// AddNeuronArray and AddNeuronLayer add to the net:
// - NeuronArrayDefinition (SNeuronArrayDefinition): a matrix of neurons,
//   its size, spacing, neuron kind and the neurons' properties;
// - NeuronLayerDefinition (SNeuronLayerDefinition): a matrix (the embedded
//   arrayDef), the properties of the links that join it to the selected
//   neurons, how it is sized and how it is connected;
// - MatrixConnectSpec (SMatrixConnectSpec): how sources and the new layer
//   are cut into groups for a group-by-group connection (the source and
//   target sides of an SMatrixConnection).
//
// Each is a reference type of the script engine: a plain record with a
// reference count, made by a factory with the defaults and freed by its
// last Release; its fields are script properties. The functions that take
// their handles convert them into the net model's CNeuronArrayDefinition
// and CNeuronLayerDefinition on the script thread.
//
// The embedded arrayDef has no life of its own: a script handle to it holds
// a reference of the layer definition it lies in, so the layer lives as long
// as any handle to its arrayDef does.
//
// Script thread, except that the GUI thread reads a definition and writes
// the source fields of a MatrixConnectSpec while the script waits in
// AddNeuronArray or AddNeuronLayer.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/commands/MatrixConnection.h"
#include "scripting/ScriptRecords.h"
#include "scripting/ScriptRegistrar.h"

#include <atomic>
#include <cstdint>
#include <string>

class CNeuronArrayDefinition;
class CNeuronLayerDefinition;
struct SNeuronLayerDefinition;

/// The record behind the script type NeuronArrayDefinition.
struct SNeuronArrayDefinition {
  /// The largest dimX and dimY AddNeuronArray accepts.
  static constexpr uint32_t kMaxDim = 100000;
  /// The largest distX and distY AddNeuronArray accepts.
  static constexpr uint32_t kMaxDist = 10000;

  uint32_t maxDim = kMaxDim;
  uint32_t maxDist = kMaxDist;
  uint32_t dimX = 0;  ///< neurons per row
  uint32_t dimY = 0;  ///< rows
  uint32_t distX = 0; ///< horizontal distance of neighbours, canvas units
  uint32_t distY = 0; ///< vertical distance of neighbouring rows
  int32_t neuronType = 0; ///< ENeuronType
  bool convolutionalThresholds = false;
  SNeuronProp neuronPropTemplate{};
  std::atomic<int32_t> refCount{1};
  /// The layer definition this one is embedded in, which counts its
  /// references; null for a definition of its own.
  SNeuronLayerDefinition *owner = nullptr;

  /// The defaults of a new matrix definition (CNeuronArrayDefinition: 5 x 5
  /// neurons 60 units apart, no convolutional thresholds) with the kind and
  /// the properties of a neuron made from the neuron defaults.
  SNeuronArrayDefinition();
  SNeuronArrayDefinition(const SNeuronArrayDefinition &) = delete;
  SNeuronArrayDefinition &operator=(const SNeuronArrayDefinition &) = delete;

  /// "NeuronArrayDefinition @f()": a new definition with one reference.
  static SNeuronArrayDefinition *Create();
  /// One reference more, or less (the last one frees the record); an
  /// embedded definition counts on its owner.
  void AddRef();
  void Release();

  /// Whether AddNeuronArray takes it: 1 <= dimX, dimY <= maxDim, distX and
  /// distY at most maxDist, and the kind a neuron kind.
  bool IsAccepted() const;
  /// The net model's matrix: the defaults with this size and spacing (the
  /// convolutional-thresholds flag stays off), and as its template a neuron
  /// made from the neuron defaults, of this kind (when it is one), with
  /// neuronPropTemplate applied by the kind's rules.
  void ToArrayDefinition(CNeuronArrayDefinition &definition) const;
};

/// The record behind the script type NeuronLayerDefinition.
struct SNeuronLayerDefinition {
  SNeuronArrayDefinition arrayDef;
  SLinkProp linkPropTemplate{};
  int32_t createMode = 0;  ///< ENeuronLayerCreationMode, NLCM_MANUAL
  int32_t connectMode = 1; ///< EMatrixConnectMode, MCM_1_1
  std::atomic<int32_t> refCount{1};

  /// The defaults: arrayDef's, the properties of a link made from the link
  /// defaults, NLCM_MANUAL and MCM_1_1.
  SNeuronLayerDefinition();
  SNeuronLayerDefinition(const SNeuronLayerDefinition &) = delete;
  SNeuronLayerDefinition &operator=(const SNeuronLayerDefinition &) = delete;

  /// "NeuronLayerDefinition @f()": a new definition with one reference.
  static SNeuronLayerDefinition *Create();
  void AddRef();
  void Release();

  /// Whether AddNeuronLayer takes it: known modes, not MCM_1_1 together with
  /// NLCM_MANUAL, and arrayDef's kind a neuron kind.
  bool IsAccepted() const;
  /// The net model's layer: arrayDef's matrix (ToArrayDefinition), both
  /// modes, and as link template a link made from the link defaults with
  /// linkPropTemplate applied (length 1..10000).
  void ToLayerDefinition(CNeuronLayerDefinition &definition) const;
};

/// The record behind the script type MatrixConnectSpec: a matrix connection
/// whose group sizes, overlaps and shared-weight flag scripts set; the GUI
/// thread fills the source grid and its size while AddNeuronLayer runs.
struct SMatrixConnectSpec {
  SMatrixConnection connection;
  std::atomic<int32_t> refCount{1};

  /// "MatrixConnectSpec @f()": a new connect setting (groups 1 x 1, no
  /// overlap, no shared weights, no grids) with one reference.
  static SMatrixConnectSpec *Create();
  void AddRef();
  void Release();
};

/// The debugger's texts of the three types (see ScriptRecords.h for the
/// field formatting): one "name:value" line each, ending in a blank and CR
/// LF, the last without; nested records in parentheses.
std::string MatrixConnectSpecToString(void *value, int expandLevel,
                                      AngelScript::CDebugger *debugger);
std::string NeuronArrayDefinitionToString(void *value, int expandLevel,
                                          AngelScript::CDebugger *debugger);
std::string NeuronLayerDefinitionToString(void *value, int expandLevel,
                                          AngelScript::CDebugger *debugger);

/// The part of the script API that registers NeuronArrayDefinition (before
/// the script type Lesson).
void RegisterScriptNeuronArrayDefinition(CScriptRegistrar &registrar, EScriptApiStage stage);
/// The part that registers NeuronLayerDefinition and MatrixConnectSpec
/// (after Lesson), and the debugger texts of the three types and of the
/// records SNeuronProp and SLinkProp.
void RegisterScriptLayerTypes(CScriptRegistrar &registrar, EScriptApiStage stage);
