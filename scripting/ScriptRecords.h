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

#include <cstddef>
#include <cstdint>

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

static_assert(offsetof(SNeuronProp, act) == 0 && offsetof(SNeuronProp, inputFunc) == 8 &&
              offsetof(SNeuronProp, actFunc) == 12 && offsetof(SNeuronProp, actThres) == 16 &&
              offsetof(SNeuronProp, lockActThres) == 24 && offsetof(SNeuronProp, actSustain) == 32 &&
              offsetof(SNeuronProp, outputFireLevel) == 40 &&
              offsetof(SNeuronProp, outputRecovTime) == 44 &&
              offsetof(SNeuronProp, fireThresLow) == 48 && offsetof(SNeuronProp, fireThresHi) == 56 &&
              offsetof(SNeuronProp, useNormalization) == 64 &&
              offsetof(SNeuronProp, normRangeLow) == 72 && offsetof(SNeuronProp, normRangeHigh) == 80 &&
              offsetof(SNeuronProp, useActIgnoreVal) == 88 &&
              offsetof(SNeuronProp, actIgnoreVal) == 96 && offsetof(SNeuronProp, expLogistic) == 104 &&
              offsetof(SNeuronProp, parmTanHyp) == 112 && offsetof(SNeuronProp, leakage) == 120 &&
              offsetof(SNeuronProp, binDiffSlope) == 128 && offsetof(SNeuronProp, alphaElu) == 136 &&
              offsetof(SNeuronProp, allowTeacherOutputConnect) == 144 &&
              offsetof(SNeuronProp, displayName) == 145 && offsetof(SNeuronProp, displayAct) == 146 &&
              offsetof(SNeuronProp, isPixel) == 147 && offsetof(SNeuronProp, width) == 148 &&
              sizeof(SNeuronProp) == 152,
              "SNeuronProp's layout is part of the script interface");
static_assert(offsetof(SLinkProp, weight) == 0 && offsetof(SLinkProp, lockWeight) == 8 &&
              offsetof(SLinkProp, length) == 10 && offsetof(SLinkProp, displayWeight) == 12 &&
              sizeof(SLinkProp) == 16,
              "SLinkProp's layout is part of the script interface");

/// Registers SNeuronProp and then SLinkProp as value types of plain data with
/// their properties. The enumerations EInputFunc, EActFunc and
/// EOutputFireLevel must be registered first.
void RegisterScriptRecords(CScriptRegistrar &registrar);
