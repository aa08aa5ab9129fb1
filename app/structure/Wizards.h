//===- Wizards.h - The process-wide list of net wizards ---------*- C++ -*-===//
//
// CWizards holds the program's net wizards (one: the LSTM block wizard) for
// the whole run; the settings file stores the list so that each wizard's last
// configuration survives between runs.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/structure/NetWizard.h"

#include <memory>
#include <vector>

/// The wizard list.
class CWizards : public CObject {
  KV_DECLARE_SERIAL(CWizards)

public:
  /// A list with one default LSTM wizard.
  CWizards();
  ~CWizards() override;

  /// Stores uint32 1 and the wizards as an object array (a count, then each
  /// wizard as an archive object). Loading ignores the version word, drops
  /// every wizard and reads the array; each stored object must be a wizard.
  /// A damaged list raises the archive's exception.
  void Serialize(CArchive &ar) override;

  std::vector<std::unique_ptr<CWizard>> m_wizards;
};

/// The process-wide wizard list, created on first use.
CWizards &GetWizards();
