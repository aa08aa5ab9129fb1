//===- ScriptLexer.h - The script editor's colouring on QScintilla -*- C++ -*-===//
//
// CScriptLexer hands the colouring and the outline that StyleScript finds
// (ScriptStyler.h) to the editing component: the styles of the requested
// range and the fold levels of every line. Each style gets the colour of its
// keyword group or colour block; plain text is black, on white whatever the
// application look (the colours are made for a white page).
//
//===----------------------------------------------------------------------===//
#pragma once

#include "debugger/editor/Qsci.h"
#include "debugger/editor/EditorSettings.h"

#include <memory>
#include <vector>


/// The script editor's lexer (see the file comment).
class CScriptLexer : public QsciLexerCustom {
  Q_OBJECT

public:
  /// A lexer by \p settings (kept by reference: they live as long as the
  /// program).
  explicit CScriptLexer(const SEditorSettings &settings, QObject *parent = nullptr);

  const char *language() const override { return "KelvanorScript"; }
  QString description(int style) const override;
  QColor defaultColor(int style) const override;
  QColor defaultPaper(int style) const override;
  void styleText(int start, int end) override;
  void setEditor(QsciScintilla *editor) override;

  /// The text was replaced: nothing of it is coloured yet.
  void Forget();
  /// Colours the text that \p other colours too (a second window of the
  /// same script): they keep the same record of what is coloured.
  void ShareWith(CScriptLexer &other) { m_lineStates = other.m_lineStates; }

private:
  /// What each coloured line leaves for the next (SStyleState::Pack); only
  /// lines before the component's end of styling count. Kept here rather
  /// than as the component's line states, each change of which repaints
  /// the whole window.
  using CLineStates = std::vector<int>;

  const SEditorSettings &m_settings;
  std::shared_ptr<CLineStates> m_lineStates = std::make_shared<CLineStates>();
};
