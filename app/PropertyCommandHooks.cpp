//===- PropertyCommandHooks.cpp - Property commands for the menus ---------===//

#include "app/PropertyCommandHooks.h"

#include "app/PropertySheetOpeners.h"
#include "document/KelvanorDoc.h"

// Forwards the enable query unchanged and wraps EditDefaultProperties in a lambda, so that its
// default runner applies when the document calls back.
bool IsEditPropertiesEnabled(const CKelvanorDoc &doc) { return OnUpdateEditProperties(doc); }

void RunDefaultPropertiesCommand(CKelvanorDoc &doc) {
  doc.OnDefaultProperties([](CNeuron &neuron, CLink &link) { return EditDefaultProperties(neuron, link); });
}
