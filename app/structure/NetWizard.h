//===- NetWizard.h - Bases of the net wizards -------------------*- C++ -*-===//
//
// A net wizard builds a block of net elements from a small configuration into
// a temporary net that the document merges into its own. CWizard is the root
// of all wizards; CNetWizard adds the placement grid of the elements it
// builds. The wizards' configurations are kept in the settings file (see
// CWizards).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <vector>

class CGrid;
class CLink;
class CNeuron;
class CNeuronNet;

/// The root of all wizards.
class CWizard : public CObject {
  KV_DECLARE_SERIAL(CWizard)

public:
  /// Stores one uint32 1; loading reads one uint32 and ignores it.
  void Serialize(CArchive &ar) override;
  /// Puts the placement back to its start; nothing for the root.
  virtual void ResetLayout() {}
};

/// A wizard that builds a block of elements on a placement grid: an element
/// at (row, column) stands at x = column * stepX + originX,
/// y = row * stepY + originY.
class CNetWizard : public CWizard {
  KV_DECLARE_SERIAL(CNetWizard)

public:
  /// Stores the root's word and one more uint32 1; loading reads and
  /// ignores both. The placement is not stored.
  void Serialize(CArchive &ar) override;
  /// Steps 30 and 30, row and column 0; the origin stays.
  void ResetLayout() override;
  /// Builds the block into a new net the caller owns; null when nothing is
  /// built (the base builds nothing).
  virtual CNeuronNet *CreateNet(const CGrid &snapGrid);

  /// Prepares a freshly constructed \p neuron for a block: a HIDDEN neuron
  /// with activation function \p actFunc, threshold 0 (taught), no sustain,
  /// input function SUM, the name shown and the activation not, no pixel
  /// mode, no teacher connections from its output, output fire level
  /// OFL_ACT with recovery time 1, activation 0 (normalised when the neuron
  /// normalises), both fire thresholds at the lowest activation the function
  /// gives (0.0 for an unknown function), and the position of the current
  /// row and column. Everything else keeps the neuron defaults.
  void InitNeuron(CNeuron &neuron, int32_t actFunc);
  /// Links \p source to \p target with a link of the link defaults (a
  /// \p length above 1 replaces the default length, with a cleared delay
  /// line) and appends it to \p links. False, leaving no link behind, when
  /// either neuron refuses it (an input neuron as target, or a link between
  /// the two exists). A wizard may refuse further links here.
  virtual bool CreateLink(CNeuron &source, CNeuron &target, std::vector<CLink *> &links,
                          int32_t length);

  int32_t m_originX = 500;
  int32_t m_originY = 500;
  int32_t m_stepX = 30;
  int32_t m_stepY = 30;
  uint16_t m_row = 0;
  uint16_t m_column = 0;
};
