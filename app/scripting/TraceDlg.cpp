//===- TraceDlg.cpp - The "Script Trace" window ---------------------------===//

#include "app/scripting/TraceDlg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/// \p text as the control shows it: line ends without their CR.
QString Shown(const std::string &text) {
  std::string lines;
  lines.reserve(text.size());
  for (char ch : text)
    if (ch != '\r')
      lines += ch;
  return QString::fromStdString(lines);
}

} // namespace

CTraceDlg::CTraceDlg(QWidget *parent) : QDialog(parent) {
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
  if (isVisible())
    CatchUp();
}

void CTraceDlg::OnClear() {
  m_text.clear();
  m_shown = 0;
  m_edit->clear();
}

void CTraceDlg::CatchUp() {
  if (m_shown < m_text.size()) {
    QTextCursor cursor(m_edit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(Shown(m_text.substr(m_shown)));
    m_shown = m_text.size();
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
