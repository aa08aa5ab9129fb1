//===- DllNet.h - One net of the shared library ------------------*- C++ -*-===//
//
// CDllNet is one entry of the library's net list: the net with its grid, and
// what the program keeps per net in its document: the stored file name, the
// file password with the encrypted flag, and the selection state that the
// library rebuilds from the elements' marks after every change.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Grid.h"
#include "core/NeuronNet.h"

#include <memory>
#include <string>
#include <vector>

class CLink;
class CNeuron;

/// One net of the library with its grid and per-net state.
class CDllNet {
public:
  /// An empty net (the net constructor's defaults) and a grid of spacing
  /// 60, shown, snap on.
  CDllNet();
  ~CDllNet();
  CDllNet(const CDllNet &) = delete;
  CDllNet &operator=(const CDllNet &) = delete;

  CNeuronNet &Net() { return *m_net; }
  CGrid &Grid() { return *m_grid; }

  /// Puts \p net in place of the net (which is deleted) and, when given,
  /// \p grid's values into the grid; then rebuilds the selection.
  void ReplaceNet(std::unique_ptr<CNeuronNet> net, const CGrid *grid);

  /// Rebuilds the selection lists from the elements' marks: the selected
  /// and the extra-selected neurons in neuron-list order, the selected links
  /// in link-list order.
  void UpdateSelection();
  /// Clears the selected mark of every neuron and link; true when a mark
  /// changed. Does not rebuild the lists.
  bool ClearSelectedMarks();

  const std::vector<CNeuron *> &SelectedNeurons() const { return m_selectedNeurons; }
  const std::vector<CNeuron *> &ExtraNeurons() const { return m_extraNeurons; }
  const std::vector<CLink *> &SelectedLinks() const { return m_selectedLinks; }

  /// The file the net was loaded from; empty for a net never loaded.
  std::string m_fileName;
  /// The password of the next save while m_encrypted is set.
  std::string m_password;
  bool m_encrypted = false;

private:
  std::unique_ptr<CNeuronNet> m_net;
  std::unique_ptr<CGrid> m_grid;
  std::vector<CNeuron *> m_selectedNeurons;
  std::vector<CNeuron *> m_extraNeurons;
  std::vector<CLink *> m_selectedLinks;
};
