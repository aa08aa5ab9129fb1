//===- CmdAddAuxiliaryNeurons.h - Decay, delay, integrator neurons -*- C++ -*-===//
//
// Three commands hang auxiliary neurons below each of a list of source
// neurons, each fed by one locked link from its source:
// - decay neurons (CCmdAddDecayNeurons) keep a decaying copy of the source's
//   activity: sustain factors from the largest down to the smallest, link
//   weight 1 - sustain;
// - delay neurons (CCmdAddDelayNeurons) see the source's activity delayed:
//   one neuron per link length from the smallest to the largest;
// - integrator neurons (CCmdAddIntegratorNeurons) sum it up: capacities from
//   the largest down to the smallest, link weight 1 / capacity.
// The i-th neuron of a source stands i + 2 grid spacings below it and is
// spread over one spacing to the right. The first execution creates the
// neurons and links and adds them (CCmdAdd); a redo re-adds them.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "document/commands/CmdAdd.h"

#include <cstdint>
#include <string>
#include <vector>

class CLink;

/// The default display names of the three commands.
inline constexpr const char kCmdNameAddDecayNeurons[] = "Add Decay Neurons";
inline constexpr const char kCmdNameAddDelayNeurons[] = "Add Delay Neurons";
inline constexpr const char kCmdNameAddIntegratorNeurons[] = "Add Integrator Neurons";

/// What the three auxiliary-neuron commands share (see the file comment).
///
/// Ownership as CCmdAdd; the neurons and links made by a first execution
/// that fails are deleted at once.
class CCmdAddAuxiliaryNeurons : public CCmdAdd {
public:
  /// The first execution: checks the parameters again (false, nothing
  /// created, when they fail or a source is null), makes count neurons with
  /// their links per source, in source order, numbered from the net's
  /// highest ID + 1, and adds them (CCmdAdd::Execute). A redo only re-adds.
  bool Execute() override;

  /// The neurons to hang the auxiliary neurons below (not owned; read by
  /// the first Execute).
  virtual void SetSources(const std::vector<CNeuron *> *sources);

  /// Neurons per source; 0 when the parameters failed the checks.
  uint32_t GetCount() const { return m_count; }
  /// The horizontal distance between neighbouring auxiliary neurons.
  double GetXStep() const { return m_xStep; }
  uint32_t GetSpacing() const { return m_spacing; }

  /// An auxiliary neuron as all three kinds make it: a neuron from the
  /// neuron defaults, hidden, threshold 0 and locked, output fire level
  /// OFL_ACT, no normalisation or ignore value, both fire thresholds at the
  /// lowest float, only the name displayed, not a pixel, activation 0,
  /// recovery time 1, teacher output connections allowed, ID \p id.
  static CNeuron *MakeAuxiliaryNeuron(int32_t id);
  /// A link from the link defaults with weight \p weight, length \p length,
  /// weight not displayed and locked.
  static CLink *MakeAuxiliaryLink(double weight, int32_t length);

protected:
  CCmdAddAuxiliaryNeurons(ICmdContext &context, uint32_t spacing);

  /// Whether the parameters pass the kind's checks.
  virtual bool CheckParameters() const = 0;
  /// Gives auxiliary neuron \p index of \p source its kind: activation
  /// function, sustain, name, and its link's weight and length.
  virtual void Shape(CNeuron &neuron, CLink &link, const CNeuron &source, uint32_t index) const = 0;

  uint32_t m_spacing;
  double m_xStep = 0.0;
  uint32_t m_count = 0;
  const std::vector<CNeuron *> *m_sources = nullptr;
};

/// Decay neurons (see the file comment).
class CCmdAddDecayNeurons : public CCmdAddAuxiliaryNeurons {
public:
  static constexpr double kMaxAllowedSustain = 0.99999;
  static constexpr double kMinAllowedSustain = 1e-05;
  static constexpr uint32_t kMaxAllowedCount = 1000000;
  /// Digits behind the decimal point of the sustain factor in names.
  static constexpr int kNameDecimals = 3;

  /// \p count neurons per source with sustain factors from \p largest down
  /// to \p smallest. The count becomes 0 unless count >= 1, smallest >=
  /// kMinAllowedSustain, largest <= kMaxAllowedSustain, smallest <= largest
  /// and count <= kMaxAllowedCount.
  CCmdAddDecayNeurons(ICmdContext &context, double smallest, double largest, uint32_t count,
                      uint32_t spacing);

  /// The number in a decay neuron's name: \p sustain as "%.7g", cut after
  /// kNameDecimals digits behind the decimal point.
  static std::string FormatSustain(double sustain);

protected:
  bool CheckParameters() const override;
  void Shape(CNeuron &neuron, CLink &link, const CNeuron &source, uint32_t index) const override;

private:
  double m_largest;
  double m_smallest;
  uint32_t m_requestedCount;
};

/// Delay neurons (see the file comment).
class CCmdAddDelayNeurons : public CCmdAddAuxiliaryNeurons {
public:
  static constexpr int32_t kMinAllowedLength = 2;
  static constexpr int32_t kMaxAllowedLength = 10000;

  /// One neuron per link length from \p smallest to \p largest. The count
  /// becomes 0 unless smallest >= kMinAllowedLength, largest <=
  /// kMaxAllowedLength and smallest <= largest.
  CCmdAddDelayNeurons(ICmdContext &context, int32_t smallest, int32_t largest, uint32_t spacing);

protected:
  bool CheckParameters() const override;
  void Shape(CNeuron &neuron, CLink &link, const CNeuron &source, uint32_t index) const override;

private:
  int32_t m_largest;
  int32_t m_smallest;
};

/// Integrator neurons (see the file comment).
class CCmdAddIntegratorNeurons : public CCmdAddAuxiliaryNeurons {
public:
  static constexpr uint32_t kMaxAllowedCapacity = 4294967295u;
  static constexpr uint32_t kMinAllowedCapacity = 1;
  static constexpr uint32_t kMaxAllowedCount = 1000000;

  /// \p count neurons per source with capacities from \p largest down to
  /// \p smallest in equal integer steps. The count becomes 0 unless count >=
  /// 1, smallest >= kMinAllowedCapacity, smallest <= largest, count <=
  /// kMaxAllowedCount and, for 3 or more, (largest - smallest) is divisible
  /// by (count - 1).
  CCmdAddIntegratorNeurons(ICmdContext &context, uint32_t smallest, uint32_t largest,
                           uint32_t count, uint32_t spacing);

protected:
  bool CheckParameters() const override;
  void Shape(CNeuron &neuron, CLink &link, const CNeuron &source, uint32_t index) const override;

private:
  uint32_t m_largest;
  uint32_t m_smallest;
  uint32_t m_requestedCount;
};
