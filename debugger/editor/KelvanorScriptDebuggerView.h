//===- KelvanorScriptDebuggerView.h - A script window's editor view -*- C++ -*-===//
//
// CKelvanorScriptDebuggerView shows one script document in its editor
// control (CCustomEditCtrl) and adds what the debugger does with it:
// breakpoints toggled with F9 or a double-click in the marker margin, the
// current-line marker of a halt, value tips while the script is halted,
// bookmarks, the font, printing, find and replace.
//
// It forwards what must reach the main program: BreakpointToggled for a
// breakpoint set or removed by the user, and the evaluation of a value tip
// through the port the application gives it. A second window of the same
// script (New Window) shares the first one's text and markers.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class CCustomEditCtrl;
class CFindReplaceDlg;
class CKelvanorScriptDebuggerDoc;
class QsciPrinter;
struct SWatchValue;

/// A script window's view (see the file comment).
class CKelvanorScriptDebuggerView : public QWidget {
  Q_OBJECT

public:
  /// A view of \p doc (which must outlive it); \p shareWith: the first view
  /// of the document, whose text and markers this one shows too (null for
  /// the first view).
  explicit CKelvanorScriptDebuggerView(CKelvanorScriptDebuggerDoc &doc,
                                       CKelvanorScriptDebuggerView *shareWith = nullptr,
                                       QWidget *parent = nullptr);
  ~CKelvanorScriptDebuggerView() override;

  CKelvanorScriptDebuggerDoc &GetDocument() const { return m_doc; }
  CCustomEditCtrl &Editor() const { return *m_editor; }

  /// The first showing: the document's bytes go into the editor (unless
  /// the text is shared), the line numbers follow \p showLineNumbers, the
  /// outline and member lists are switched on and a double-click in the
  /// marker margin toggles breakpoints from now on.
  void OnInitialUpdate(bool showLineNumbers);

  /// How value tips reach the main program: whether a script is halted now,
  /// and the evaluation request (tag 1).
  void SetValueTipPort(std::function<bool()> halted,
                       std::function<void(const std::string &)> evaluate);

  //===--- Breakpoints and the current line -------------------------------===//

  /// F9: toggles the breakpoint of the caret's line; a blank line without
  /// one gets none.
  void ToggleBreakpoint();
  /// The lines (from 0) that carry a breakpoint.
  std::vector<int> BreakpointLines() const;
  /// Sets or removes the breakpoint and its line colouring on \p line.
  void MarkBreakpoint(int line, bool on);
  /// Puts the current-line marker on \p line (removing it elsewhere).
  void MarkCurrentLine(int line);
  void RemoveCurrentLineMarker();
  /// An answer for a value tip (tag 1) reaches the tip cache.
  void TakeToolTipValue(const SWatchValue &value);

  //===--- View commands --------------------------------------------------===//

  void ToggleBookmark();
  void NextBookmark();
  void PreviousBookmark();
  void CollapseAll();
  void ShowLineNumbers(bool show);
  /// The font dialog; the chosen font is used (not stored).
  void OnSetFont();
  /// Prints with \p printer after the print dialog; the preview.
  void Print(QsciPrinter &printer);
  void PrintPreview(QsciPrinter &printer);
  /// Opens the find or the replace dialog.
  void ShowFind(bool replace);
  CFindReplaceDlg *FindDialog() const { return m_find; }

  /// Whether the editor holds at least one character.
  bool HasText() const;

Q_SIGNALS:
  /// The user set (\p set) or removed a breakpoint on \p line (from 0).
  void BreakpointToggled(int line, bool set);
  /// Editing the text moved or removed breakpoints (BreakpointLines tells
  /// where they are now).
  void BreakpointsMovedByEditing();
  /// The editor's modified state changed.
  void ModifiedChanged(bool modified);

private:
  void OnValueTipWanted(const std::string &word, const QPoint &where);

  CKelvanorScriptDebuggerDoc &m_doc;
  CCustomEditCtrl *m_editor = nullptr;
  bool m_shared = false;
  CFindReplaceDlg *m_find = nullptr;
  std::function<bool()> m_halted;
  std::function<void(const std::string &)> m_evaluate;
};
