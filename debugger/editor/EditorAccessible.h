//===- EditorAccessible.h - The script editor for assistive tools -*- C++ -*-===//
//
// What a screen reader or another assistive tool sees of the script editor:
// an editable text whose offsets are counted in UTF-16 code units, as Qt's
// are. The component's own interface counts every character from the start
// of the text to the caret whenever the caret moves, which in a big script
// keeps the window's thread busy for a noticeable time at each keystroke
// near its end; this one finds an offset from the line's offset (kept by
// the component while a tool reads the text) and the characters of the
// line.
//
//===----------------------------------------------------------------------===//
#pragma once

class CCustomEditCtrl;

/// Makes the script editors get the interface described above; once.
void InstallEditorAccessibility();

/// Tells assistive tools, while one listens, where \p editor's caret went
/// and what was typed or deleted (installs the interface as well).
void ReportEditorChanges(CCustomEditCtrl &editor);

/// The offset, in UTF-16 code units, of the byte position \p position of
/// \p editor's text, and the byte position of the offset \p offset.
int EditorTextOffset(const CCustomEditCtrl &editor, int position);
int EditorTextPosition(const CCustomEditCtrl &editor, int offset);
