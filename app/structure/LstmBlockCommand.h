//===- LstmBlockCommand.h - "LSTM Block..." ----------------------*- C++ -*-===//
//
// The menu command that inserts an LSTM block: the block dialog over a copy
// of the LSTM wizard's configuration (the first wizard of the wizard list),
// then AddLstmGroup, which lets the wizard build the block and the document
// merge it into the net as one recorded add "Add LSTM Group". The wizard
// keeps the confirmed configuration (and the settings file keeps the
// wizard).
//
//===----------------------------------------------------------------------===//
#pragma once

#include <functional>

class CKelvanorDoc;
class CLstmConfig;
class CLstmWizard;
class CWizards;

/// Whether "LSTM Block..." is offered: no activity runs.
bool OnUpdateLstmBlock();

/// The block dialog over \p config; true for OK.
using LstmConfigDialog = std::function<bool(CLstmConfig &config)>;

/// The LSTM wizard of \p wizards: its first wizard when that is one, else
/// null.
CLstmWizard *FirstLstmWizard(CWizards &wizards);

/// "LSTM Block...": \p dialog over a copy of the wizard's configuration, on
/// OK AddLstmGroup with it. Nothing without an LSTM wizard.
void OnLstmBlock(CKelvanorDoc &doc, const LstmConfigDialog &dialog);
/// The wizard of \p wizards takes \p config when both its counts are above
/// 0, builds the block on the first view's grid and the document merges it
/// (CKelvanorDoc::AddBlockNet, "Add LSTM Group"). False, changing nothing,
/// without a wizard, while a command is in progress or when no block could
/// be built.
bool AddLstmGroup(CKelvanorDoc &doc, const CLstmConfig &config, CWizards &wizards);
bool AddLstmGroup(CKelvanorDoc &doc, const CLstmConfig &config);
