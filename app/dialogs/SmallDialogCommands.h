//===- SmallDialogCommands.h - Menu commands of the small dialogs -*- C++ -*-===//
//
// One function per menu command that opens a small value dialog: it fills
// the dialog from the current setting, runs it modally and, only on OK,
// hands the values to their owner (a process-wide setting, the document,
// the view's grid, the application's start-up script settings). Cancel
// leaves everything as it was. Each returns whether OK was pressed and the
// value taken.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

class CGrid;
class CKelvanorDoc;
class QWidget;

/// 32797 "Set Grid Width...": the spacing of \p viewGrid (5 .. 500); then
/// the grid's spacing, shown and snap flags become the grid defaults and
/// \p view (may be null) is repainted.
bool OpenGridWidthDialog(CGrid &viewGrid, QWidget *view);

/// 32980 "Adjust Precision for Display...": the activation and weight
/// decimal places (at most 17 each); \p view (may be null) is repainted.
bool OpenAdjustDecPlacesDialog(QWidget *view);

/// 32840 "Link Segment Length...": the document's segment length.
bool OpenLinkSegmentLengthDialog(CKelvanorDoc &doc, QWidget *parent);

/// 32850 "Quick Activation Value...": the value of "Apply Quick Activation".
bool OpenQuickActivationDialog(QWidget *parent);

/// 32837 "Set Simulation Speed...": the wait between two think steps.
bool OpenThinkSpeedDialog(QWidget *parent);

/// 32849 "Set Teach Speed...": the wait between two teach steps.
bool OpenTeachSpeedDialog(QWidget *parent);

/// 32869 "Set Undo Buffer Size...": the undo stack's size through the
/// document, which asks before it sets 0. Returns whether the size changed.
bool OpenUndoSizeDialog(CKelvanorDoc &doc, QWidget *parent);

/// 32823 "Random Connect FROM Extra Selection..." (\p fromExtra) and 32822
/// "Random Connect TO Extra Selection...": the document's random connect
/// with the entered count.
bool OpenRandomConnectDialog(CKelvanorDoc &doc, bool fromExtra, QWidget *parent);

/// 32824 "Neuron Auto Selection Thresholds...": the neuron window.
bool OpenNeuronAutoSelectDialog(QWidget *parent);

/// 32872 "Link Auto Selection Thresholds...": the link window.
bool OpenLinkAutoSelectDialog(QWidget *parent);

/// 32870 "Export...": the export options, then the document's export (file
/// chooser and CSV file). Cancel ends the export.
bool OpenNetExportDialog(CKelvanorDoc &doc, QWidget *parent);

/// 32988 "Randomization Settings...": the threshold and weight
/// randomisation; the document is marked modified.
bool OpenRandomizationSettingsDialog(CKelvanorDoc &doc, QWidget *parent);

/// 32903 "Neuron Auto Naming...": the document names the selected neurons
/// from the entered prefix and start value.
void OpenAutoNamingDialog(CKelvanorDoc &doc, QWidget *parent);

/// The start-up script dialog over scripts in \p folder, filled with \p path
/// and \p use; on OK both take the entered values.
bool AskStartupScript(const std::string &folder, std::string &path, bool &use, QWidget *parent);

/// Installs the relation randomisation dialog over \p parent for
/// CRelation::EditRandomization (program start-up).
void InstallRelationRandomizationDialog(QWidget *parent);
/// Removes it again (shut-down).
void UninstallRelationRandomizationDialog();
