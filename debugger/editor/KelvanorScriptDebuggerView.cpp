//===- KelvanorScriptDebuggerView.cpp - A script window's editor view -----===//

#include "debugger/editor/KelvanorScriptDebuggerView.h"

#include "debugger/editor/Qsci.h"

#include "debugger/editor/CustomEditCtrl.h"
#include "debugger/editor/EditorFontDlg.h"
#include "debugger/editor/EditorTables.h"
#include "debugger/editor/FindReplaceDlg.h"
#include "debugger/editor/ValueTipCache.h"
#include "debugger/link/DebuggerLinkState.h"
#include "debugger/shell/KelvanorScriptDebuggerDoc.h"


#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QVBoxLayout>

// Joins one script document, its editor control and the debugger. The editor's signals arrive at
// lambdas wired here, which run the view's own handlers or pass the news on as the view's signals;
// the way back is through calls that set markers or store a value for the tips. Breakpoints have
// no list of their own: the editor's markers are the record, with lines counted from 0.
// OnInitialUpdate has to follow construction, since only it loads the text of a first view, and
// value tips stay off until SetValueTipPort has supplied its two functions.
CKelvanorScriptDebuggerView::CKelvanorScriptDebuggerView(CKelvanorScriptDebuggerDoc &doc,
                                                         CKelvanorScriptDebuggerView *shareWith,
                                                         QWidget *parent)
    : QWidget(parent), m_doc(doc) {
  setObjectName("scriptView");
  m_editor = new CCustomEditCtrl(this);
  m_editor->setObjectName("scriptEditor");
  // The window around it bears the script's name.
  m_editor->setAccessibleName("Script");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_editor);
  setFocusProxy(m_editor);
  // Font and colour are taken over separately from the text. m_shared is remembered for
  // OnInitialUpdate, which must then not load the text again.
  if (shareWith) {
    m_editor->ShareText(shareWith->Editor());
    m_editor->SetEditorFont(shareWith->Editor().EditorFont());
    m_editor->SetTextColour(shareWith->Editor().TextColour());
    m_shared = true;
  }
  connect(m_editor, &CCustomEditCtrl::MarginDoubleClicked, this, [this](int) { ToggleBreakpoint(); });
  connect(m_editor, &CCustomEditCtrl::ValueTipWanted, this,
          [this](const std::string &word, const QPoint &where) { OnValueTipWanted(word, where); });
  connect(m_editor, &QsciScintilla::modificationChanged, this,
          [this](bool modified) { Q_EMIT ModifiedChanged(modified); });
  // The signal carries no lines, so a receiver has to ask BreakpointLines for the current
  // positions.
  connect(m_editor, &CCustomEditCtrl::BreakpointLinesChanged, this,
          [this] { Q_EMIT BreakpointsMovedByEditing(); });
}

CKelvanorScriptDebuggerView::~CKelvanorScriptDebuggerView() = default;

void CKelvanorScriptDebuggerView::OnInitialUpdate(bool showLineNumbers) {
  m_editor->ShowLineNumbers(showLineNumbers);
  // Loading the document's bytes into a shared text would overwrite what the first view shows,
  // including edits made since it was opened.
  if (!m_shared)
    m_editor->SetRawText(m_doc.GetText());
  m_editor->EnableOutlining();
  m_editor->EnableMemberLists(true);
  m_editor->SetMarginBreakpoints(true);
  // Only a document without a path takes its modified flag from the editor here, and it does so
  // after the text is loaded.
  if (m_doc.GetPathName().empty())
    m_doc.SetModifiedFlag(m_editor->isModified());
}

// Either function may be empty: without the first the script counts as not halted, without the
// second a request for a value is dropped.
void CKelvanorScriptDebuggerView::SetValueTipPort(std::function<bool()> halted,
                                                  std::function<void(const std::string &)> evaluate) {
  m_halted = std::move(halted);
  m_evaluate = std::move(evaluate);
}

//===----------------------------------------------------------------------===//
// Breakpoints and the current line
//===----------------------------------------------------------------------===//

void CKelvanorScriptDebuggerView::ToggleBreakpoint() {
  const int line = m_editor->GetCaretLine();
  const bool blank = IsBlankLine(m_editor->GetLineBytes(line));
  // A blank line that already has a breakpoint passes this test, so a breakpoint left on an
  // emptied line can still be removed.
  if (blank && !m_editor->HasMarker(line, CCustomEditCtrl::kBreakpoint))
    return;
  const bool set = m_editor->ToggleMarker(line, CCustomEditCtrl::kBreakpoint);
  if (set)
    m_editor->SetMarker(line, CCustomEditCtrl::kBreakpointLine);
  else
    m_editor->DeleteMarker(line, CCustomEditCtrl::kBreakpointLine);
  Q_EMIT BreakpointToggled(line, set);
}

std::vector<int> CKelvanorScriptDebuggerView::BreakpointLines() const {
  return m_editor->GetMarkerLines(CCustomEditCtrl::kBreakpoint);
}

// Unlike ToggleBreakpoint this emits no BreakpointToggled, so marks set by the program are not
// reported back as the user's. Both markers change together.
void CKelvanorScriptDebuggerView::MarkBreakpoint(int line, bool on) {
  if (on) {
    m_editor->SetMarker(line, CCustomEditCtrl::kBreakpoint);
    m_editor->SetMarker(line, CCustomEditCtrl::kBreakpointLine);
  } else {
    m_editor->DeleteMarker(line, CCustomEditCtrl::kBreakpoint);
    m_editor->DeleteMarker(line, CCustomEditCtrl::kBreakpointLine);
  }
}

void CKelvanorScriptDebuggerView::MarkCurrentLine(int line) {
  m_editor->SetMarker(line, CCustomEditCtrl::kCurrentLine);
}

void CKelvanorScriptDebuggerView::RemoveCurrentLineMarker() {
  m_editor->DeleteAllMarkers(CCustomEditCtrl::kCurrentLine);
}

// Nothing is shown here; the answer goes into the one cache that all views use, where TipFor can
// find it.
void CKelvanorScriptDebuggerView::TakeToolTipValue(const SWatchValue &value) {
  CValueTipCache::Instance().TakeValue(value.name, value.value, value.found != 0);
}

void CKelvanorScriptDebuggerView::OnValueTipWanted(const std::string &word, const QPoint &where) {
  const bool halted = m_halted && m_halted();
  auto evaluate = [this](const std::string &name) {
    if (m_evaluate)
      m_evaluate(name);
  };
  // An empty result shows no tip. The cache gets the request function along with the word, so the
  // view itself never asks for a value directly.
  if (std::optional<std::string> tip = CValueTipCache::Instance().TipFor(word, halted, evaluate))
    m_editor->ShowTip(*tip, where);
}

//===----------------------------------------------------------------------===//
// View commands
//===----------------------------------------------------------------------===//

void CKelvanorScriptDebuggerView::ToggleBookmark() {
  m_editor->ToggleMarker(m_editor->GetCaretLine(), CCustomEditCtrl::kBookmark);
  m_editor->viewport()->update();
}

void CKelvanorScriptDebuggerView::NextBookmark() {
  const int line = m_editor->FindMarker(m_editor->GetCaretLine(), CCustomEditCtrl::kBookmark, true);
  // Marker lines count from 0 and GoToLine from 1: a bookmark found at 11 is reached as 12. A
  // negative result leaves the caret alone.
  if (line >= 0)
    m_editor->GoToLine(line + 1);
}

void CKelvanorScriptDebuggerView::PreviousBookmark() {
  const int line = m_editor->FindMarker(m_editor->GetCaretLine(), CCustomEditCtrl::kBookmark, false);
  if (line >= 0)
    m_editor->GoToLine(line + 1);
}

void CKelvanorScriptDebuggerView::CollapseAll() { m_editor->CollapseAll(); }

void CKelvanorScriptDebuggerView::ShowLineNumbers(bool show) { m_editor->ShowLineNumbers(show); }

void CKelvanorScriptDebuggerView::OnSetFont() {
  // The font and the text colour of this editor; neither is stored.
  CEditorFontDlg dialog(m_editor->EditorFont(), m_editor->TextColour(), this);
  if (dialog.exec() != QDialog::Accepted)
    return;
  m_editor->SetTextColour(dialog.SelectedColour());
  m_editor->SetEditorFont(dialog.SelectedFont());
}

void CKelvanorScriptDebuggerView::Print(QsciPrinter &printer) {
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted)
    printer.printRange(m_editor);
}

void CKelvanorScriptDebuggerView::PrintPreview(QsciPrinter &printer) {
  QPrintPreviewDialog preview(&printer, this);
  // The preview asks for its pages through this signal, possibly several times. The captured
  // printer is used because printRange belongs to QsciPrinter, not to the QPrinter passed in; exec
  // blocks, so the reference stays valid.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this,
          [this, &printer](QPrinter *) { printer.printRange(m_editor); });
  preview.exec();
}

void CKelvanorScriptDebuggerView::ShowFind(bool replace) {
  // A selection across lines counts as none; SetMode then gets an empty string and keeps the
  // earlier search text.
  const QString selected = m_editor->hasSelectedText() && !m_editor->selectedText().contains('\n')
                               ? m_editor->selectedText()
                               : QString();
  // The dialog is created once and reused, so SetMode must run at each opening to switch its form.
  if (!m_find)
    m_find = new CFindReplaceDlg(*m_editor, replace, this);
  m_find->SetMode(replace, selected);
  m_find->show();
  m_find->raise();
  m_find->activateWindow();
}

bool CKelvanorScriptDebuggerView::HasText() const { return m_editor->length() > 0; }
