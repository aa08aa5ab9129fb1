//===- FrameDocumentCommands.h - Document commands of the menus -*- C++ -*-===//
//
// The document's commands that need no window of their own, each with its
// update function, registered in the document layer of the main window's
// command routing.
//
//===----------------------------------------------------------------------===//
#pragma once

class CCommandRouter;
class CKelvanorDoc;

/// Registers the document's window-free commands of the menus, the tool bars
/// and the accelerators with \p router, acting on \p doc.
void AddDocumentCommands(CCommandRouter &router, CKelvanorDoc &doc);
