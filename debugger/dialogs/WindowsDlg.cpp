//===- WindowsDlg.cpp - The "Windows" dialog of the Window menu -----------===//

#include "debugger/dialogs/WindowsDlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWindowRole = Qt::UserRole;

// The cast gives null when the item holds no sub-window, so callers test the result.
QMdiSubWindow *WindowOf(const QListWidgetItem *item) {
  return qobject_cast<QMdiSubWindow *>(item->data(kWindowRole).value<QObject *>());
}

} // namespace

// The list is a snapshot of the area's windows, made by Fill. Activating ends the dialog, whereas
// closing windows leaves it open with a fresh list.
CWindowsDlg::CWindowsDlg(QMdiArea &area, QWidget *parent) : QDialog(parent), m_area(area) {
  setWindowTitle("Windows");
  setObjectName("windowsDlg");
  m_list = new QListWidget;
  m_list->setObjectName("windowList");
  // A list takes no name from a label.
  m_list->setAccessibleName("Windows");
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto *activate = new QPushButton("&Activate");
  activate->setObjectName("activate");
  activate->setDefault(true);
  auto *close = new QPushButton("&Close Window(s)");
  close->setObjectName("closeWindows");
  auto *ok = new QPushButton("OK");
  auto *buttons = new QVBoxLayout;
  for (QPushButton *button : {activate, close, ok})
    buttons->addWidget(button);
  buttons->addStretch();
  auto *layout = new QHBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addLayout(buttons);
  connect(activate, &QPushButton::clicked, this, [this] {
    ActivateChosen();
    accept();
  });
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] {
    ActivateChosen();
    accept();
  });
  connect(close, &QPushButton::clicked, this, &CWindowsDlg::CloseChosen);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  Fill();
}

void CWindowsDlg::Fill() {
  m_list->clear();
  for (QMdiSubWindow *window : m_area.subWindowList()) {
    auto *item = new QListWidgetItem(window->windowTitle(), m_list);
    // Stored as QObject * because WindowOf reads exactly that type back from the variant.
    item->setData(kWindowRole, QVariant::fromValue(static_cast<QObject *>(window)));
    if (window == m_area.currentSubWindow())
      m_list->setCurrentItem(item);
  }
}

// Uses the current item, not the selection: with three rows selected, one window is activated.
// Without a current item nothing happens.
void CWindowsDlg::ActivateChosen() {
  if (QListWidgetItem *item = m_list->currentItem())
    if (QMdiSubWindow *window = WindowOf(item))
      m_area.setActiveSubWindow(window);
}

void CWindowsDlg::CloseChosen() {
  // The windows are collected before the first one closes. Closing may delete a window or run a
  // prompt during which others go; a QPointer then turns null and the loop skips it.
  std::vector<QPointer<QMdiSubWindow>> chosen;
  for (QListWidgetItem *item : m_list->selectedItems())
    chosen.emplace_back(WindowOf(item));
  for (const QPointer<QMdiSubWindow> &window : chosen)
    if (window)
      window->close();
  // Rebuilds the rows, since the old items may point to deleted windows; a window that refused to
  // close is listed again.
  Fill();
}
