//===- PropertyCommandHooks.h - Property commands for the menus -*- C++ -*-===//
//
// The property commands of the Edit menu that the main window's wiring
// reaches through plain functions: the enable rule of "Properties..." and
// "Default Pr&operties...". They live in their own file so that the wiring
// does not see the property sheet openers' own names.
//
//===----------------------------------------------------------------------===//
#pragma once

class CKelvanorDoc;

/// Whether "Properties..." may open now (something selected and no sheet
/// open yet).
bool IsEditPropertiesEnabled(const CKelvanorDoc &doc);

/// "Default Pr&operties...": the default neuron and link in their sheet.
void RunDefaultPropertiesCommand(CKelvanorDoc &doc);
