//===- CommandGuards.h - Refusal and placement end of commands -*- C++ -*-===//
//
// Two steps that the document's editing commands share: refusing while
// another command is in progress, and ending the paste placement modes.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

class CKelvanorDoc;

/// Ends the placement and the activation-paste mode.
void EndPlacing(CKelvanorDoc &doc);

/// Refuses an edit while another command is in progress, with \p caption
/// (the script's text is the caption, ": " and the message). Answers
/// whether it refused.
bool RefuseWhileInProgress(CKelvanorDoc &doc, const std::string &caption);
