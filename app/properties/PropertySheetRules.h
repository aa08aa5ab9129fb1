//===- PropertySheetRules.h - When element properties may be edited -*- C++ -*-===//
//
// The element property sheet changes elements that think, teach and script
// runs read, and may reset the structure analysis a run uses. So the
// commands that open it are offered only while no run is active, and no run
// starts while a sheet is open: a sheet counts itself in the document's
// open-sheet count for its lifetime (CPropertySheetOpen), which the
// document's run starts refuse on.
//
//===----------------------------------------------------------------------===//
#pragma once

/// Whether a command that opens the sheet over the selection is offered
/// ("Properties...", "Edit Owning Group(s)..."): its selection is there, no
/// think, teach or script run is active and no other property sheet is open.
bool CanEditSelectionProperties(bool selectionNotEmpty, bool idle, bool sheetOpen);

/// Counts one open property sheet for its lifetime.
class CPropertySheetOpen {
public:
  CPropertySheetOpen();
  ~CPropertySheetOpen();
  CPropertySheetOpen(const CPropertySheetOpen &) = delete;
  CPropertySheetOpen &operator=(const CPropertySheetOpen &) = delete;
};
