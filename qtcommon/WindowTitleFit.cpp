//===- WindowTitleFit.cpp - Windows wide enough for their titles ----------===//

#include "qtcommon/WindowTitleFit.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
/// Room for the frame's icon and its three buttons.
constexpr int kTitleBarExtras = 150;
} // namespace

int TitleBarWidth(const QString &title) {
  // A title 200 pixels wide in this font gives 350.
  const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
  return metrics.horizontalAdvance(title) + kTitleBarExtras;
}

void FitDialogToTitle(QWidget *window) {
  // QMessageBox derives from QDialog, so it needs its own exclusion; its layout decides its size.
  if (!window || !window->isWindow() || !qobject_cast<QDialog *>(window) ||
      qobject_cast<QMessageBox *>(window))
    return;
  const int needed = TitleBarWidth(window->windowTitle());
  // A dialog whose maximum width is below the needed width, such as a fixed-size one, keeps its
  // size.
  if (window->width() < needed && window->maximumWidth() >= needed)
    window->resize(needed, window->height());
}

void FitMessageBoxToTitle(QMessageBox &box) {
  auto *grid = qobject_cast<QGridLayout *>(box.layout());
  if (!grid)
    return;
  // The zero-height spacer takes a new last row across all columns, so its width widens the whole
  // grid, not one column. The grid owns it. The title is measured now, so set it first.
  grid->addItem(new QSpacerItem(TitleBarWidth(box.windowTitle()), 0, QSizePolicy::Minimum,
                                QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}
