//===- LstmBlockCommand.cpp - "LSTM Block..." ------------------------------===//

#include "app/structure/LstmBlockCommand.h"

#include "app/structure/LstmWizard.h"
#include "app/structure/Wizards.h"
#include "core/Grid.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "document/StructureCommands.h"
#include "platform/UiService.h"

#include <memory>

// Takes the configuration of the first wizard in the list, lets a dialog edit a copy of it, and on
// OK has that wizard build a net which is handed to the document. The wizard keeps an accepted
// configuration with positive counts, so the next dialog starts from it.
bool OnUpdateLstmBlock() { return !CKelvanorDoc::IsBusy(); }

CLstmWizard *FirstLstmWizard(CWizards &wizards) {
  if (wizards.m_wizards.empty())
    return nullptr;
  // The result is also null when the first wizard is of another type; later entries are not
  // searched.
  return dynamic_cast<CLstmWizard *>(wizards.m_wizards.front().get());
}

void OnLstmBlock(CKelvanorDoc &doc, const LstmConfigDialog &dialog) {
  const CLstmWizard *wizard = FirstLstmWizard(GetWizards());
  if (!wizard || !dialog)
    return;
  CLstmConfig config = wizard->m_config;
  if (dialog(config))
    AddLstmGroup(doc, config);
}

bool AddLstmGroup(CKelvanorDoc &doc, const CLstmConfig &config, CWizards &wizards) {
  CLstmWizard *wizard = FirstLstmWizard(wizards);
  if (!wizard || doc.GetCmdInProgress())
    return false;
  CWaitCursor wait;
  // Without positive counts the wizard keeps its previous configuration and builds the block from
  // that.
  if (config.m_inputCount > 0 && config.m_cellCount > 0)
    wizard->m_config = config;
  wizard->Reset(false);
  const CGrid defaults;
  // Without a view grid a default-constructed one is used; it is a local, so the reference stays
  // valid throughout.
  const CGrid &grid = doc.GetViewGrid() ? *doc.GetViewGrid() : defaults;
  std::unique_ptr<CNeuronNet> block(wizard->CreateNet(grid));
  if (!block)
    return false;
  return doc.AddBlockNet(std::move(block), kCmdNameAddLstmGroup);
}

bool AddLstmGroup(CKelvanorDoc &doc, const CLstmConfig &config) {
  return AddLstmGroup(doc, config, GetWizards());
}
