//===- ScriptLexer.cpp - The script editor's colouring on QScintilla ------===//

#include "debugger/editor/ScriptLexer.h"

#include "debugger/editor/ScriptStyler.h"


#include <algorithm>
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

void CScriptLexer::setEditor(QsciScintilla *editor) {
  QsciLexerCustom::setEditor(editor);
  if (!editor)
    return;
  // An edit leaves the lines from its own on to be coloured again: their
  // records go (the component styles from there on before it shows them).
  connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char *, int, int, int, int, int, int, int) {
            if (!(type & (QsciScintillaBase::SC_MOD_BEFOREINSERT | QsciScintillaBase::SC_MOD_BEFOREDELETE)))
              return;
            QsciScintilla *owner = this->editor();
            const auto line = size_t(owner ? owner->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, long(position)) : 0);
            if (m_lineStates->size() > line)
              m_lineStates->resize(line);
          });
}

void CScriptLexer::Forget() { m_lineStates->clear(); }

void CScriptLexer::styleText(int start, int end) {
  QsciScintilla *editor = this->editor();
  if (!editor || end <= start)
    return;
  // Whole lines, from what the line before left: a big script is coloured a
  // stretch at a time, never all again.
  using Base = QsciScintillaBase;
  const auto length = size_t(editor->SendScintilla(Base::SCI_GETLENGTH));
  const long firstLine = editor->SendScintilla(Base::SCI_LINEFROMPOSITION, long(start));
  const long lastLine = editor->SendScintilla(Base::SCI_LINEFROMPOSITION, long(end - 1));
  const long lines = editor->SendScintilla(Base::SCI_GETLINECOUNT);
  auto from = size_t(editor->SendScintilla(Base::SCI_POSITIONFROMLINE, firstLine));
  const size_t to =
      lastLine + 1 < lines ? size_t(editor->SendScintilla(Base::SCI_POSITIONFROMLINE, lastLine + 1)) : length;
  // What the line before left; a record that is missing (another window
  // coloured the text) starts from the first line without one.
  long first = std::min(firstLine, long(m_lineStates->size()));
  if (first < firstLine)
    from = size_t(editor->SendScintilla(Base::SCI_POSITIONFROMLINE, first));
  const SStyleState state = first > 0 ? SStyleState::Unpack((*m_lineStates)[size_t(first - 1)]) : SStyleState();
  // The text from the stretch on (a colour block may end far behind it),
  // read in place: asking for the whole text would move the component's
  // gap across a big script at every keystroke.
  const auto *bytes = reinterpret_cast<const char *>(editor->SendScintilla(
      Base::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), long(length - from)));
  const std::string_view text(bytes ? bytes : "", bytes ? length - from : 0);
  const SStyledLines styled = StyleLines(text, 0, to - from, state, m_settings);

  editor->SendScintilla(Base::SCI_STARTSTYLING, static_cast<unsigned long>(from));
  if (!styled.styles.empty())
    editor->SendScintilla(Base::SCI_SETSTYLINGEX, static_cast<unsigned long>(styled.styles.size()),
                          reinterpret_cast<const char *>(styled.styles.data()));
  m_lineStates->resize(size_t(first) + styled.endStates.size());
  for (size_t k = 0; k < styled.foldLevels.size(); ++k) {
    const long line = first + long(k);
    if (editor->SendScintilla(Base::SCI_GETFOLDLEVEL, line) != styled.foldLevels[k])
      editor->SendScintilla(Base::SCI_SETFOLDLEVEL, static_cast<unsigned long>(line), long(styled.foldLevels[k]));
    (*m_lineStates)[size_t(first) + k] = styled.endStates[k].Pack();
  }
}
