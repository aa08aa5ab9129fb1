//===- ScriptNetQueries.h - Script queries of the net by neuron number -*- C++ -*-===//
//
// Script API functions that read the net, the document and the net view on
// the script thread, without posting a command: the sizes of the neuron
// snapshots, names, activations, outputs and normalisation ranges of input
// and output neurons by number (from 1), the winner among the outputs, the
// two net errors, the net file's state and name, the version text and the
// view's grid.
//
// Neurons are found through the script host's snapshots (never through the
// net's own lists), under CScriptSnapshotLock: a read waits for the end of a
// teach or think step in progress and never meets a neuron that a growing
// teacher has freed. A number that is 0 or above its snapshot's size gives
// false (or 0) and leaves the out-parameters as they are; nothing is
// reported. Without a calling host or document the counts are 0, the
// lookups false and the net errors -1.
//
// The grid functions work on the first view's grid (the net file's grid
// while no view has one). SetGridWidth writes its spacing from the script
// thread as one atomic store (CGridSpacing); the view shows it at its next
// redraw, and it is stored with the net. The document is not marked
// modified.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "scripting/ScriptRegistrar.h"

#include <cstdint>
#include <string>

/// The canvas limit of GetGridPoint's coordinates.
inline constexpr uint16_t kScriptGridPointLimit = 30000;
/// The grid widths SetGridWidth accepts.
inline constexpr uint16_t kScriptGridWidthMin = 5;
inline constexpr uint16_t kScriptGridWidthMax = 500;

uint32_t ScriptGetInputCount();
uint32_t ScriptGetOutputCount();
uint32_t ScriptGetHiddenLayerCount();
/// Neurons of hidden layer \p layerNum (from 1); 0 for 0 or a layer above
/// the count.
uint32_t ScriptGetHiddenCount(uint32_t layerNum);
/// Neurons of every hidden layer together.
uint32_t ScriptGetAllHiddenCount();
uint32_t ScriptGetContextCount();
uint32_t ScriptGetUnresolvedCount();
bool ScriptGetInputName(uint32_t number, std::string &name);
bool ScriptGetOutputName(uint32_t number, std::string &name);
/// The activation, mapped back into the normalisation range when the
/// neuron normalises.
bool ScriptGetInputAct(uint32_t number, double &activation);
bool ScriptGetOutputAct(uint32_t number, double &activation);
/// The output value as it is (never mapped back).
bool ScriptGetOutputOut(uint32_t number, double &output);
/// The normalisation range, whether normalisation is on or not.
bool ScriptGetInputActRange(uint32_t number, double &minAct, double &maxAct);
bool ScriptGetOutputActRange(uint32_t number, double &minAct, double &maxAct);
/// The number of the net's winner in the output snapshot; 0 when there is
/// no winner or it is not an output.
uint32_t ScriptGetOutputWinnerNeuron();
/// The last computed net error and training error, under the net lock (-1
/// while not computed).
double ScriptGetNetError();
double ScriptGetTrainError();
bool ScriptIsNetModified();
/// The net file's full path ("" for a net never saved).
void ScriptGetCurrentNetFileName(std::string &fileName);
/// "Kelvanor V" and the version.
void ScriptGetVersionInfo(std::string &versionInfo);
/// The grid point nearest to (\p x, \p y) by the view's grid, each
/// coordinate at most 30000, whether snapping is on or not. Nothing without
/// a grid.
void ScriptGetGridPoint(uint16_t x, uint16_t y, uint16_t &gridX, uint16_t &gridY);
/// The grid spacing (low 16 bits); 0 without a grid.
uint16_t ScriptGetGridWidth();
/// Spacing := \p width for 5..500; false (nothing changed) otherwise or
/// without a grid.
bool ScriptSetGridWidth(uint16_t width);

/// The part of the script API that binds the functions above.
void RegisterScriptNetQueries(CScriptRegistrar &registrar, EScriptApiStage stage);
