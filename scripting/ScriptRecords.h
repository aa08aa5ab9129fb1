//===- ScriptRecords.h - The script records SNeuronProp and SLinkProp -*- C++ -*-===//
//
// SNeuronProp and SLinkProp carry the editable properties of one neuron and of
// one link between scripts and the net. Scripts know them as value types of
// plain data: copied byte for byte, no constructor, each field a property at
// its place in the record. The layout is part of the script interface and is
// pinned below; enumerated fields are 32-bit.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <angelscript.h>
#include <angelscript/debugger.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CScriptRegistrar;

/// The properties of one neuron.
struct SNeuronProp {
  double act;                     ///< activation (in the normalisation range when it is on)
  int32_t inputFunc;              ///< EInputFunc
  int32_t actFunc;                ///< EActFunc
  double actThres;                ///< activation threshold
  bool lockActThres;              ///< threshold locked against teaching
  double actSustain;              ///< activation sustain factor
  int32_t outputFireLevel;        ///< EOutputFireLevel
  uint32_t outputRecovTime;       ///< recovery time after firing, in think steps
  double fireThresLow;            ///< lower fire threshold
  double fireThresHi;             ///< upper fire threshold
  bool useNormalization;          ///< values normalised between user and activation range
  double normRangeLow;            ///< lower end of the user range
  double normRangeHigh;           ///< upper end of the user range
  bool useActIgnoreVal;           ///< the ignore value marks outputs that do not count
  double actIgnoreVal;            ///< the ignore value
  double expLogistic;             ///< exponent of the logistic function
  double parmTanHyp;              ///< parameter of the hyperbolic tangent
  double leakage;                 ///< leakage slope
  double binDiffSlope;            ///< slope of the binary-difference function
  double alphaElu;                ///< alpha of the ELU function
  bool allowTeacherOutputConnect; ///< the neuron's flag of this name
  bool displayName;               ///< name shown
  bool displayAct;                ///< activation shown
  bool isPixel;                   ///< drawn as a pixel
  uint16_t width;                 ///< width on the canvas
};

/// The properties of one link.
struct SLinkProp {
  double weight;      ///< link weight
  bool lockWeight;    ///< weight locked against teaching
  uint16_t length;    ///< delay in think steps
  bool displayWeight; ///< weight shown
};

// The layout of both records is part of the script interface.
static_assert(offsetof(SNeuronProp, act) == 0);
static_assert(offsetof(SNeuronProp, inputFunc) == 8);
static_assert(offsetof(SNeuronProp, actFunc) == 12);
static_assert(offsetof(SNeuronProp, actThres) == 16);
static_assert(offsetof(SNeuronProp, lockActThres) == 24);
static_assert(offsetof(SNeuronProp, actSustain) == 32);
static_assert(offsetof(SNeuronProp, outputFireLevel) == 40);
static_assert(offsetof(SNeuronProp, outputRecovTime) == 44);
static_assert(offsetof(SNeuronProp, fireThresLow) == 48);
static_assert(offsetof(SNeuronProp, fireThresHi) == 56);
static_assert(offsetof(SNeuronProp, useNormalization) == 64);
static_assert(offsetof(SNeuronProp, normRangeLow) == 72);
static_assert(offsetof(SNeuronProp, normRangeHigh) == 80);
static_assert(offsetof(SNeuronProp, useActIgnoreVal) == 88);
static_assert(offsetof(SNeuronProp, actIgnoreVal) == 96);
static_assert(offsetof(SNeuronProp, expLogistic) == 104);
static_assert(offsetof(SNeuronProp, parmTanHyp) == 112);
static_assert(offsetof(SNeuronProp, leakage) == 120);
static_assert(offsetof(SNeuronProp, binDiffSlope) == 128);
static_assert(offsetof(SNeuronProp, alphaElu) == 136);
static_assert(offsetof(SNeuronProp, allowTeacherOutputConnect) == 144);
static_assert(offsetof(SNeuronProp, displayName) == 145);
static_assert(offsetof(SNeuronProp, displayAct) == 146);
static_assert(offsetof(SNeuronProp, isPixel) == 147);
static_assert(offsetof(SNeuronProp, width) == 148);
static_assert(sizeof(SNeuronProp) == 152);
static_assert(offsetof(SLinkProp, weight) == 0);
static_assert(offsetof(SLinkProp, lockWeight) == 8);
static_assert(offsetof(SLinkProp, length) == 10);
static_assert(offsetof(SLinkProp, displayWeight) == 12);
static_assert(sizeof(SLinkProp) == 16);

/// Registers SNeuronProp and then SLinkProp as value types of plain data with
/// their properties. The enumerations EInputFunc, EActFunc and
/// EOutputFireLevel must be registered first.
void RegisterScriptRecords(CScriptRegistrar &registrar);

/// The debugger's texts of the records: every field as its name, a colon
/// and its value formatted by the debugger for the field's type (enums by
/// their type names), in the record's field order, separated by "; ":
/// "weight:0.5; lockWeight:false; length:1; displayWeight:false".
std::string SNeuronPropToString(void *value, int expandLevel, AngelScript::CDebugger *debugger);
std::string SLinkPropToString(void *value, int expandLevel, AngelScript::CDebugger *debugger);
