//===- TraceDlg.cpp - The "Script Trace" window ---------------------------===//

#include "app/scripting/TraceDlg.h"

#include <QHBoxLayout>
#include "app/widgets/DialogHelp.h"
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

namespace {

/// \p text as the control shows it: line ends without their CR.
QString Shown(std::string_view text) {
  std::string lines;
  lines.reserve(text.size());
  for (char ch : text)
    if (ch != '\r')
      lines += ch;
  return QString::fromStdString(lines);
}

/// Whether \p ch continues a UTF-8 sequence (a cut must not fall before it).
bool IsContinuationByte(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

/// The end of the piece of \p text that starts at \p from: the next line
/// end (included), or about \p room bytes on (the character there ends
/// the piece).
size_t PieceEnd(const std::string &text, size_t from, size_t room) {
  const size_t lineEnd = text.find('\n', from);
  if (lineEnd != std::string::npos && lineEnd - from < room)
    return lineEnd + 1;
  size_t end = std::min(text.size(), from + room);
  while (end < text.size() && IsContinuationByte(text[end]))
    ++end;
  return end;
}

/// The first line of a cut trace text.
std::string CutNote(size_t cutBytes) {
  return "[... " + std::to_string(cutBytes) + " bytes of earlier trace text cut ...]\n";
}

} // namespace

CTraceDlg::CTraceDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 220);
  setObjectName("traceWindow");
  setWindowTitle("Script Trace");
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setModal(false);
  setSizeGripEnabled(true);
  resize(560, 360);

  auto *layout = new QVBoxLayout(this);
  m_edit = new QPlainTextEdit(this);
  m_edit->setObjectName("traceText");
  m_edit->setAccessibleName("Script Trace");
  m_edit->setReadOnly(true);
  m_edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_edit->setUndoRedoEnabled(false);
  layout->addWidget(m_edit, 1);

  auto *buttons = new QHBoxLayout;
  m_clear = new QPushButton("Clear", this);
  m_clear->setObjectName("clearButton");
  m_clear->setAutoDefault(false);
  m_close = new QPushButton("Close", this);
  m_close->setObjectName("closeButton");
  m_close->setAutoDefault(false);
  buttons->addWidget(m_clear);
  buttons->addStretch();
  buttons->addWidget(m_close);
  layout->addLayout(buttons);

  connect(m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
  connect(m_close, &QPushButton::clicked, this, [this] { reject(); });
}

void CTraceDlg::AppendText(const std::string &text) {
  m_text += text;
  CutWhenTooLong();
  if (isVisible())
    CatchUp();
}

void CTraceDlg::CutWhenTooLong() {
  if (m_text.size() <= kMaxTextBytes)
    return;
  const std::string_view body = std::string_view(m_text).substr(m_cutNoteBytes);
  size_t cut = body.size() - std::min(body.size(), kKeptTextBytes);
  // From a line start when one is near, else from a character's start.
  const size_t lineStart = body.find('\n', cut);
  if (lineStart != std::string_view::npos && lineStart - cut < kMaxPieceBytes)
    cut = lineStart + 1;
  while (cut < body.size() && IsContinuationByte(body[cut]))
    ++cut;
  m_cutBytes += cut;
  const std::string note = CutNote(m_cutBytes);
  m_text = note + std::string(body.substr(cut));
  m_cutNoteBytes = note.size();
  // The control starts anew from the kept text.
  m_shown = 0;
  m_lastLineBytes = 0;
  m_edit->clear();
}

void CTraceDlg::OnClear() {
  m_text.clear();
  m_cutBytes = 0;
  m_cutNoteBytes = 0;
  m_shown = 0;
  m_lastLineBytes = 0;
  m_edit->clear();
}

void CTraceDlg::CatchUp() {
  if (m_shown < m_text.size()) {
    // No line of the control grows beyond kMaxPieceBytes. The pieces go in
    // as one insertion: a script that traces in a loop brings many lines at
    // once, and the control lays them out once.
    std::string lines;
    lines.reserve(m_text.size() - m_shown + 16);
    while (m_shown < m_text.size()) {
      if (m_lastLineBytes >= kMaxPieceBytes) {
        lines += '\n';
        m_lastLineBytes = 0;
      }
      const size_t end = PieceEnd(m_text, m_shown, kMaxPieceBytes - m_lastLineBytes);
      const std::string_view piece = std::string_view(m_text).substr(m_shown, end - m_shown);
      lines += piece;
      m_lastLineBytes = piece.back() == '\n' ? 0 : m_lastLineBytes + piece.size();
      m_shown = end;
    }
    QTextCursor cursor(m_edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    cursor.insertText(Shown(lines));
    cursor.endEditBlock();
  }
  const int lines = LineCount();
  if (lines > kLinesInView) {
    QScrollBar *bar = m_edit->verticalScrollBar();
    // Down only, as far as the control scrolls.
    bar->setValue(std::max(bar->value(), std::min(bar->maximum(), lines - kLinesInView)));
  }
}

int CTraceDlg::LineCount() const { return m_edit->document()->lineCount(); }

int CTraceDlg::FirstVisibleLine() const { return m_edit->verticalScrollBar()->value(); }

void CTraceDlg::reject() { hide(); }

void CTraceDlg::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  CatchUp();
}
