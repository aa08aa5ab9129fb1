//===- ScriptLexer.cpp - The script editor's colouring on QScintilla ------===//

#include "debugger/editor/ScriptLexer.h"

#include "debugger/editor/ScriptStyler.h"


#include <string_view>

namespace {

QColor ToQColor(RGBColour colour) {
  return QColor(int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF));
}

} // namespace

CScriptLexer::CScriptLexer(const SEditorSettings &settings, QObject *parent)
    : QsciLexerCustom(parent), m_settings(settings) {}

QString CScriptLexer::description(int style) const {
  if (style == 0)
    return "Default";
  if (style >= 1 && size_t(style - 1) < m_settings.keywordGroups.size())
    return QString("Keywords %1").arg(style);
  const int block = style - kFirstBlockStyle;
  if (block >= 0 && size_t(block) < m_settings.colourBlocks.size())
    return QString::fromStdString("Block " + m_settings.colourBlocks[size_t(block)].start);
  return {};
}

QColor CScriptLexer::defaultColor(int style) const {
  if (style >= 1 && size_t(style - 1) < m_settings.keywordGroups.size())
    return ToQColor(m_settings.keywordGroups[size_t(style - 1)].colour);
  const int block = style - kFirstBlockStyle;
  if (block >= 0 && size_t(block) < m_settings.colourBlocks.size())
    return ToQColor(m_settings.colourBlocks[size_t(block)].colour);
  return Qt::black;
}

QColor CScriptLexer::defaultPaper(int) const { return Qt::white; }

void CScriptLexer::styleText(int start, int end) {
  QsciScintilla *editor = this->editor();
  if (!editor || end <= start)
    return;
  // The whole script is read again: a block comment or an outline block
  // opened far above decides what the range is.
  const auto length = size_t(editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
  const auto *bytes =
      static_cast<const char *>(editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
  const std::string_view text(bytes ? bytes : "", bytes ? length : 0);
  const SStyledScript styled = StyleScript(text, m_settings);

  startStyling(start);
  int runStart = start;
  for (int i = start; i <= end; ++i) {
    const bool last = i == end || size_t(i) >= styled.styles.size();
    if (!last && styled.styles[size_t(i)] == styled.styles[size_t(runStart)])
      continue;
    if (i > runStart)
      setStyling(i - runStart, styled.styles[size_t(runStart)]);
    if (last)
      break;
    runStart = i;
  }
  for (size_t line = 0; line < styled.foldLevels.size(); ++line) {
    const int level = styled.foldLevels[line];
    if (editor->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, line) != level)
      editor->SendScintilla(QsciScintillaBase::SCI_SETFOLDLEVEL, line, long(level));
  }
}
