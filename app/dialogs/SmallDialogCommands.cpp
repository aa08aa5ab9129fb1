//===- SmallDialogCommands.cpp - Menu commands of the small dialogs -------===//

#include "app/dialogs/SmallDialogCommands.h"

#include "app/dialogs/AdjustDecPlacesDlg.h"
#include "app/common/AppSettings.h"
#include "app/dialogs/AutoNamingDlg.h"
#include "app/dialogs/EditGridWidthDlg.h"
#include "app/dialogs/EditLinkSegmentLenDlg.h"
#include "app/dialogs/EditQuickActivationDlg.h"
#include "app/dialogs/EditRandomizationSettingsDlg.h"
#include "app/dialogs/EditRelationRandomizationDlg.h"
#include "app/dialogs/EditTeachSpeedDlg.h"
#include "app/dialogs/EditThinkSpeedDlg.h"
#include "app/dialogs/EditUndoSizeDlg.h"
#include "app/dialogs/RandomConnectDlg.h"
#include "app/dialogs/SelectActThresholdDlg.h"
#include "app/dialogs/SelectNetExportDlg.h"
#include "app/dialogs/SelectWeightThresholdDlg.h"
#include "app/dialogs/StartupScriptDlg.h"
#include "core/Grid.h"
#include "core/RandomizeDefinition.h"
#include "document/undo/CmdManager.h"
#include "document/KelvanorDoc.h"
#include "lessons/NetCSV.h"
#include "training/TeachRunState.h"

#include <optional>

namespace {

/// Runs \p dialog filled with \p value; the entered value on OK.
std::optional<double> AskValue(CSingleValueDlg &dialog, double value) {
  // The value goes in before exec, which blocks until the dialog closes. The caller owns the
  // dialog, so it still exists when GetValue is read afterwards.
  dialog.SetValue(value);
  // Cancel is reported as an empty optional rather than a special number, so an entered 0 remains
  // a real answer.
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return dialog.GetValue();
}

/// Runs the auto-selection window dialog \p Dialog filled by \p get; on OK
/// hands the entered window to \p set.
template <class Dialog>
bool RunWindowDialog(SThresholdWindow (*get)(), void (*set)(const SThresholdWindow &),
                     QWidget *parent) {
  // The getter and setter are plain function pointers, which lets one body serve both windows. The
  // setter is reached only after OK, so a cancelled dialog leaves the stored window alone.
  Dialog dialog(parent);
  dialog.SetWindow(get());
  if (dialog.exec() != QDialog::Accepted)
    return false;
  set(dialog.GetWindow());
  return true;
}

} // namespace

bool OpenGridWidthDialog(CGrid &viewGrid, QWidget *view) {
  CEditGridWidthDlg dialog(view);
  const std::optional<double> width = AskValue(dialog, viewGrid.m_spacing);
  if (!width)
    return false;
  // The shared value dialogs carry numbers as double; a width is a whole number from 5 to 500, so
  // the cast loses nothing.
  viewGrid.m_spacing = static_cast<int32_t>(*width);
  // Runs after the new spacing is stored, so the defaults receive it together with the grid's
  // current shown and snap flags, which this dialog does not edit.
  g_gridDefaults = {viewGrid.m_spacing, viewGrid.m_shown, viewGrid.m_snapOn};
  if (view)
    view->update();
  return true;
}

bool OpenAdjustDecPlacesDialog(QWidget *view) {
  CAdjustDecPlacesDlg dialog(view);
  dialog.SetPlaces(g_activationDecimals.load(), g_weightDecimals.load());
  if (dialog.exec() != QDialog::Accepted)
    return false;
  // Both settings are written before the repaint is requested, so the view draws with the new
  // decimal places.
  g_activationDecimals = dialog.GetActivationPlaces();
  g_weightDecimals = dialog.GetWeightPlaces();
  if (view)
    view->update();
  return true;
}

bool OpenLinkSegmentLengthDialog(CKelvanorDoc &doc, QWidget *parent) {
  CEditLinkSegmentLenDlg dialog(parent);
  const std::optional<double> length = AskValue(dialog, g_linkSegmentLength.load());
  // The && calls the document only after OK and passes its answer on, so false means either Cancel
  // or a length the document did not take.
  return length && doc.OnLinkSegmentLength(*length);
}

bool OpenQuickActivationDialog(QWidget *parent) {
  CEditQuickActivationDlg dialog(parent);
  const std::optional<double> value = AskValue(dialog, g_quickActivation.load());
  if (!value)
    return false;
  g_quickActivation = *value;
  return true;
}

bool OpenThinkSpeedDialog(QWidget *parent) {
  CEditThinkSpeedDlg dialog(parent);
  const std::optional<double> wait = AskValue(dialog, g_thinkWaitTime.load());
  if (!wait)
    return false;
  // A double represents every 32-bit unsigned integer exactly, so the wait survives the trip
  // through AskValue: 250.0 becomes 250.
  g_thinkWaitTime = static_cast<uint32_t>(*wait);
  return true;
}

bool OpenTeachSpeedDialog(QWidget *parent) {
  CEditTeachSpeedDlg dialog(parent);
  const std::optional<double> wait = AskValue(dialog, g_teachWaitTime.load());
  if (!wait)
    return false;
  g_teachWaitTime = static_cast<uint32_t>(*wait);
  return true;
}

bool OpenUndoSizeDialog(CKelvanorDoc &doc, QWidget *parent) {
  CEditUndoSizeDlg dialog(parent);
  const std::optional<double> size = AskValue(dialog, GetCmdManager().GetMaxSize());
  // The test asks whether a value is present, not whether it is nonzero. An entered 0 therefore
  // still reaches the document, where the user is asked before it is set.
  return size && doc.OnSetUndoBufferSize(static_cast<int>(*size));
}

bool OpenRandomConnectDialog(CKelvanorDoc &doc, bool fromExtra, QWidget *parent) {
  CRandomConnectDlg dialog(parent);
  // No value is loaded before exec: the count is used for this one command and not kept as a
  // setting, so the dialog opens with its own initial value.
  if (dialog.exec() != QDialog::Accepted)
    return false;
  const int32_t count = static_cast<int32_t>(dialog.GetValue());
  if (fromExtra)
    doc.OnRandomConnectFromExtraSelection(count);
  else
    doc.OnRandomConnectToExtraSelection(count);
  return true;
}

bool OpenNeuronAutoSelectDialog(QWidget *parent) {
  // The dialog type also selects the border rule: with CSelectActThresholdDlg, borders 0.8 and 0.2
  // keep the dialog open and do not reach the setter.
  return RunWindowDialog<CSelectActThresholdDlg>(GetNeuronAutoSelectWindow,
                                                 SetNeuronAutoSelectWindow, parent);
}

bool OpenLinkAutoSelectDialog(QWidget *parent) {
  return RunWindowDialog<CSelectWeightThresholdDlg>(GetLinkAutoSelectWindow,
                                                    SetLinkAutoSelectWindow, parent);
}

bool OpenNetExportDialog(CKelvanorDoc &doc, QWidget *parent) {
  CSelectNetExportDlg dialog(parent);
  dialog.SetBits(g_netExportColumns.m_flags);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  // The chosen columns are stored before the export starts, so that it works with the new
  // selection. They are not restored here if the export itself is then abandoned, and the function
  // returns true in that case too.
  g_netExportColumns.m_flags = dialog.GetBits();
  doc.OnFileExport();
  return true;
}

bool OpenRandomizationSettingsDialog(CKelvanorDoc &doc, QWidget *parent) {
  CEditRandomizationSettingsDlg dialog(parent);
  dialog.SetDefinitions(g_thresholdRandomization, g_weightRandomization);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  g_thresholdRandomization = dialog.GetThresholds();
  g_weightRandomization = dialog.GetWeights();
  // OK marks the document modified even when the entered definitions equal the old ones, since no
  // comparison is made.
  doc.SetModifiedFlag();
  return true;
}

void OpenAutoNamingDialog(CKelvanorDoc &doc, QWidget *parent) {
  // The document receives a callback instead of finished values, so it decides whether and when
  // the dialog appears. An empty result tells it that the user cancelled. The return type is
  // spelled out because the two return statements have different types, which a lambda could not
  // deduce.
  doc.OnNeuronAutoNaming([parent]() -> std::optional<CKelvanorDoc::SAutoNaming> {
    CAutoNamingDlg dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
      return std::nullopt;
    return CKelvanorDoc::SAutoNaming{dialog.GetPrefix(), dialog.GetStartValue()};
  });
}

bool AskStartupScript(const std::string &folder, std::string &path, bool &use, QWidget *parent) {
  CStartupScriptDlg dialog(folder, parent);
  // Both path and use are in-out parameters: they fill the dialog here and are overwritten only
  // after OK, so the caller's values survive Cancel.
  dialog.SetSettings(path, use);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  path = dialog.GetPath();
  use = dialog.GetUse();
  return true;
}

void InstallRelationRandomizationDialog(QWidget *parent) {
  SetRelationRandomizationDialog(MakeRelationRandomizationDialog(parent));
}

// The empty argument replaces the dialog that was installed at start-up.
void UninstallRelationRandomizationDialog() { SetRelationRandomizationDialog({}); }
