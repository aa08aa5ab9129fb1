//===- EditorFontDlg.cpp - The script editor's font and text colour -------===//

#include "debugger/editor/EditorFontDlg.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// A swatch of \p colour for the colour button.
QIcon Swatch(const QColor &colour) {
  QPixmap pixmap(32, 14);
  pixmap.fill(colour);
  QPainter painter(&pixmap);
  painter.setPen(Qt::darkGray);
  painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
  return QIcon(pixmap);
}

} // namespace

CEditorFontDlg::CEditorFontDlg(const QFont &font, const QColor &colour, QWidget *parent) : QDialog(parent) {
  setWindowTitle("Font");
  setObjectName("editorFontDialog");
  auto *layout = new QVBoxLayout(this);
  // Qt's font dialog serves as a page: no window, no buttons of its own.
  m_font = new QFontDialog(font, this);
  m_font->setObjectName("fontPart");
  m_font->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
  m_font->setWindowFlags(Qt::Widget);
  m_font->setSizeGripEnabled(false);
  // Qt's font dialog takes Enter and Escape itself: as a page it would
  // close alone (Escape) and leave this dialog empty, or do nothing
  // (Enter). They confirm and cancel this dialog; the page stays.
  m_font->installEventFilter(this);
  NameFontPartControls();
  connect(m_font, &QDialog::finished, this, [this](int result) {
    m_font->setVisible(true);
    done(result);
  });
  layout->addWidget(m_font);

  auto *row = new QHBoxLayout;
  auto *label = new QLabel("&Color:", this);
  m_colourButton = new QPushButton(this);
  m_colourButton->setObjectName("colourButton");
  m_colourButton->setText("Choose...");
  m_colourButton->setAutoDefault(false);
  label->setBuddy(m_colourButton);
  row->addWidget(label);
  row->addWidget(m_colourButton);
  row->addStretch();
  layout->addLayout(row);
  SetColour(colour);

  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  connect(m_colourButton, &QPushButton::clicked, this, &CEditorFontDlg::ChooseColour);
}

QFont CEditorFontDlg::SelectedFont() const { return m_font->currentFont(); }

void CEditorFontDlg::NameFontPartControls() {
  // The three lists, and the fields above the style's and the size's
  // lists, take no name from their labels: each is named as the label over
  // its column reads.
  const QList<QListView *> lists = m_font->findChildren<QListView *>();
  const char *names[] = {"Font", "Font style", "Size"};
  if (lists.size() != 3)
    return;
  auto *grid = qobject_cast<QGridLayout *>(lists[0]->parentWidget()->layout());
  auto columnOf = [grid](QWidget *widget) {
    int row = 0, column = -1, rows = 0, columns = 0;
    const int index = grid ? grid->indexOf(widget) : -1;
    if (index >= 0)
      grid->getItemPosition(index, &row, &column, &rows, &columns);
    return column;
  };
  for (qsizetype i = 0; i < 3; ++i) {
    lists[i]->setAccessibleName(names[i]);
    for (QLineEdit *field : m_font->findChildren<QLineEdit *>())
      if (field->accessibleName().isEmpty() && columnOf(field) >= 0 &&
          columnOf(field) == columnOf(lists[i]))
        field->setAccessibleName(names[i]);
  }
}

bool CEditorFontDlg::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_font && event->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool plain = key->modifiers() == Qt::NoModifier ||
                       (key->modifiers() == Qt::KeypadModifier && key->key() == Qt::Key_Enter);
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      accept();
      return true;
    }
    if (key->matches(QKeySequence::Cancel)) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CEditorFontDlg::SetColour(const QColor &colour) {
  m_colour = colour;
  m_colourButton->setIcon(Swatch(colour));
  m_colourButton->setIconSize(QSize(32, 14));
  m_colourButton->setToolTip(colour.name());
}

void CEditorFontDlg::ChooseColour() {
  const QColor chosen = QColorDialog::getColor(m_colour, this, "Color", QColorDialog::DontUseNativeDialog);
  if (chosen.isValid())
    SetColour(chosen);
}
