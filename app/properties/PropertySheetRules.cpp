//===- PropertySheetRules.cpp - When element properties may be edited -----===//

#include "app/properties/PropertySheetRules.h"

#include "document/KelvanorDoc.h"

// Gates the sheet commands on three conditions and keeps a static count of live CPropertySheetOpen
// objects, raised on construction and lowered on destruction.
bool CanEditSelectionProperties(bool selectionNotEmpty, bool idle, bool sheetOpen) {
  return selectionNotEmpty && idle && !sheetOpen;
}

CPropertySheetOpen::CPropertySheetOpen() { ++CKelvanorDoc::s_openPropertySheets; }

CPropertySheetOpen::~CPropertySheetOpen() { --CKelvanorDoc::s_openPropertySheets; }
