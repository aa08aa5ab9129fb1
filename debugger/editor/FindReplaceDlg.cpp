//===- FindReplaceDlg.cpp - Find and replace in a script ------------------===//

#include "debugger/editor/FindReplaceDlg.h"

#include "debugger/editor/CustomEditCtrl.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The dialog keeps a reference to the editor, so the editor must outlive it.
CFindReplaceDlg::CFindReplaceDlg(CCustomEditCtrl &editor, bool replace, QWidget *parent)
    : QDialog(parent), m_editor(editor) {
  setObjectName("findReplaceDlg");
  auto *grid = new QGridLayout;
  // Each label names its field (its mnemonic goes to the field).
  auto *findLabel = new QLabel("Fi&nd what:");
  grid->addWidget(findLabel, 0, 0);
  m_find = new QLineEdit;
  m_find->setObjectName("findWhat");
  findLabel->setBuddy(m_find);
  grid->addWidget(m_find, 0, 1);
  m_replaceLabel = new QLabel("Re&place with:");
  grid->addWidget(m_replaceLabel, 1, 0);
  m_replace = new QLineEdit;
  m_replace->setObjectName("replaceWith");
  m_replaceLabel->setBuddy(m_replace);
  grid->addWidget(m_replace, 1, 1);
  m_wholeWord = new QCheckBox("Match &whole word only");
  m_wholeWord->setObjectName("wholeWord");
  grid->addWidget(m_wholeWord, 2, 0, 1, 2);
  m_matchCase = new QCheckBox("Match &case");
  m_matchCase->setObjectName("matchCase");
  grid->addWidget(m_matchCase, 3, 0, 1, 2);
  m_status = new QLabel;
  m_status->setObjectName("findStatus");
  grid->addWidget(m_status, 4, 0, 1, 2);

  auto *buttons = new QVBoxLayout;
  auto *findButton = new QPushButton("&Find Next");
  findButton->setObjectName("findNext");
  // Enter in one of the text fields presses this button.
  findButton->setDefault(true);
  m_replaceButton = new QPushButton("&Replace");
  m_replaceButton->setObjectName("replace");
  m_replaceAllButton = new QPushButton("Replace &All");
  m_replaceAllButton->setObjectName("replaceAll");
  auto *cancel = new QPushButton("Cancel");
  for (QPushButton *button : {findButton, m_replaceButton, m_replaceAllButton, cancel})
    buttons->addWidget(button);
  buttons->addStretch();
  connect(findButton, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(m_replaceButton, &QPushButton::clicked, this, [this] { ReplaceOne(); });
  connect(m_replaceAllButton, &QPushButton::clicked, this, [this] { ReplaceAll(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::close);

  // Installing this layout on the dialog makes the dialog the parent of the widgets placed in the
  // nested layouts, which were created without one.
  auto *layout = new QHBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(buttons);
  // Has to come last: SetMode uses the widgets made above, and showing a widget that has no parent
  // yet would open it as a window of its own.
  SetMode(replace, {});
}

void CFindReplaceDlg::SetMode(bool replace, const QString &initial) {
  setWindowTitle(replace ? "Replace" : "Find");
  // The casts give the list one element type, which the loop needs to deduce it from different
  // widget classes.
  for (QWidget *widget : {static_cast<QWidget *>(m_replaceLabel), static_cast<QWidget *>(m_replace),
                          static_cast<QWidget *>(m_replaceButton),
                          static_cast<QWidget *>(m_replaceAllButton)})
    widget->setVisible(replace);
  // An empty initial text keeps what the field held before; either way it ends up selected, so
  // typing replaces it.
  if (!initial.isEmpty())
    m_find->setText(initial);
  m_find->selectAll();
  m_find->setFocus();
  m_status->clear();
  adjustSize();
}

bool CFindReplaceDlg::FindFromCaret(bool wrap) {
  const QString text = m_find->text();
  if (text.isEmpty())
    return false;
  // The search starts at the editor's current caret, so moving the caret between two searches
  // changes where the next one begins.
  int line = 0;
  int index = 0;
  m_editor.getCursorPosition(&line, &index);
  return m_editor.findFirst(text, false, m_matchCase->isChecked(), m_wholeWord->isChecked(), wrap,
                            true, line, index);
}

bool CFindReplaceDlg::FindNext() {
  // Wraps round, so a match before the caret is found too. An empty search text counts as not
  // found.
  const bool found = FindFromCaret(true);
  m_status->setText(found ? QString() : QString("Cannot find \"%1\".").arg(m_find->text()));
  return found;
}

void CFindReplaceDlg::ReplaceOne() {
  const QString text = m_find->text();
  // Replaces just a selection that equals the search text, such as the match the previous search
  // selected. Without one, the first press only finds, and the next press replaces.
  if (m_editor.hasSelectedText() &&
      m_editor.selectedText().compare(text, m_matchCase->isChecked() ? Qt::CaseSensitive
                                                                     : Qt::CaseInsensitive) == 0)
    m_editor.replaceSelectedText(m_replace->text());
  FindNext();
}

int CFindReplaceDlg::ReplaceAll() {
  const QString text = m_find->text();
  if (text.isEmpty())
    return 0;
  int count = 0;
  // Groups the replacements into one undo step. The return for an empty text comes earlier, so the
  // begin is matched by the end below.
  m_editor.beginUndoAction();
  bool found = m_editor.findFirst(text, false, m_matchCase->isChecked(), m_wholeWord->isChecked(),
                                  false, true, 0, 0);
  while (found) {
    m_editor.replace(m_replace->text());
    ++count;
    // Goes on with the options given to findFirst, from behind the text just inserted.
    found = m_editor.findNext();
  }
  m_editor.endUndoAction();
  m_status->setText(QString("%1 occurrence(s) replaced.").arg(count));
  return count;
}
