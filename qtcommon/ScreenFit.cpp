//===- ScreenFit.cpp - Dialogs that fit their screen ----------------------===//

#include "qtcommon/ScreenFit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

/// What a window frame takes beside the window (borders, title bar), in
/// the application's pixels: the window manager draws it at the screen's
/// own scale, so that this is enough at every scale factor.
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

/// The object name of the scroll area that holds a fitted dialog's controls.
constexpr const char *kScrollAreaName = "screenFitScrollArea";
/// The object name of the application's event filter.
constexpr const char *kFilterName = "dialogScreenFit";

/// Whether \p item is a dialog's row of buttons: a button box, or a layout
/// of push buttons and spacing only.
bool IsButtonRow(QLayoutItem *item) {
  if (QWidget *widget = item->widget())
    return qobject_cast<QDialogButtonBox *>(widget) != nullptr;
  QLayout *layout = item->layout();
  if (!layout)
    return false;
  bool buttons = false;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem *child = layout->itemAt(i);
    if (child->spacerItem())
      continue;
    QWidget *widget = child->widget();
    if (!qobject_cast<QPushButton *>(widget) && !qobject_cast<QDialogButtonBox *>(widget))
      return false;
    buttons = true;
  }
  return buttons;
}

/// The room \p window may take on its screen.
QSize RoomOf(const QWidget *window) {
  const QScreen *screen = window->screen();
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? ScreenRoomForWindow(screen->availableGeometry().size()) : QSize();
}

/// Moves the controls of \p window into a scroll area (see the file
/// comment). \returns the scroll area, or null when the window has no layout
/// to move.
QScrollArea *PutControlsIntoScrollArea(QWidget *window) {
  QLayout *controls = window->layout();
  if (!controls)
    return nullptr;
  QWidget *menuBar = controls->menuBar();
  if (menuBar)
    controls->setMenuBar(nullptr);
  // The row of buttons at the bottom stays in view.
  QLayoutItem *buttons = nullptr;
  auto *column = qobject_cast<QBoxLayout *>(controls);
  if (column && column->direction() == QBoxLayout::TopToBottom && column->count() > 1 &&
      IsButtonRow(column->itemAt(column->count() - 1)))
    buttons = column->takeAt(column->count() - 1);
  const QMargins margins = controls->contentsMargins();
  const int spacing = std::max(controls->spacing(), 0);

  auto *content = new QWidget;
  content->setObjectName("screenFitContent");
  // Takes the layout over from the window, with the controls in it.
  content->setLayout(controls);
  auto *scroll = new QScrollArea;
  scroll->setObjectName(kScrollAreaName);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // No stop of Tab of its own: it follows the focus through the controls.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidget(content);
  // The controls' own background, not the scroll area's.
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);

  auto *outer = new QVBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  if (menuBar)
    outer->setMenuBar(menuBar);
  outer->addWidget(scroll, 1);
  // The controls joined the Tab order at its end as the scroll area took
  // them: the buttons go after them again (a widget joins the order at its
  // end when it is given its parent).
  if (buttons) {
    std::vector<QWidget *> rowWidgets;
    if (QWidget *box = buttons->widget())
      rowWidgets.push_back(box);
    else if (QLayout *row = buttons->layout())
      for (int i = 0; i < row->count(); ++i)
        if (QWidget *button = row->itemAt(i)->widget())
          rowWidgets.push_back(button);
    for (QWidget *widget : rowWidgets) {
      const bool shown = !widget->isHidden();
      widget->setParent(nullptr);
      widget->setParent(window);
      widget->setVisible(shown);
    }
  }
  if (buttons) {
    auto *row = new QVBoxLayout;
    row->setContentsMargins(margins.left(), spacing, margins.right(), margins.bottom());
    if (QLayout *layout = buttons->layout()) {
      row->addLayout(layout);
    } else {
      row->addWidget(buttons->widget());
      delete buttons; // the layout's item only
    }
    outer->addLayout(row);
  }
  return scroll;
}

/// Moves the window \p window, frame and all, into its screen's available
/// area where it lies partly outside (a dialog centred on a window larger
/// than the screen).
void KeepOnScreen(QWidget *window) {
  const QScreen *screen = window->screen();
  if (!screen || !window->isVisible())
    return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window->frameGeometry();
  if (area.contains(frame))
    return;
  const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
  window->move(x, y);
}

/// Lets the Show event of every dialog fit it first, and keeps it on its
/// screen once it is placed.
class CDialogScreenFitFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto *widget = static_cast<QWidget *>(watched);
      if (widget->isWindow() && qobject_cast<QDialog *>(widget)) {
        FitDialogToScreen(widget);
        // A dialog places itself (over its parent) as it is shown.
        QTimer::singleShot(0, widget, [widget] { KeepOnScreen(widget); });
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

} // namespace

QSize ScreenRoomForWindow(const QSize &available) {
  return QSize(std::max(available.width() - kFrameWidth, 1),
               std::max(available.height() - kFrameHeight, 1));
}

bool FitDialogToScreen(QWidget *window) {
  // A message box sizes itself from its text when it is shown.
  if (!qobject_cast<QDialog *>(window) || qobject_cast<QMessageBox *>(window))
    return false;
  const QSize room = RoomOf(window);
  if (!room.isValid())
    return false;
  auto *scroll = window->findChild<QScrollArea *>(kScrollAreaName, Qt::FindDirectChildrenOnly);
  if (!scroll) {
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    if (least.width() <= room.width() && least.height() <= room.height()) {
      if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
      return false;
    }
    scroll = PutControlsIntoScrollArea(window);
    if (!scroll) {
      window->resize(window->size().boundedTo(room));
      return false;
    }
    // Whatever the dialog fixed before, it takes the size the screen gives.
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  // As large as the controls ask for, with room for the scroll bars, within
  // the screen.
  const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
  const QSize content = scroll->widget()->sizeHint();
  const QSize whole = window->sizeHint();
  const int around = whole.height() - scroll->sizeHint().height(); // menu bar, buttons
  const QSize wanted(std::max(content.width() + bar, whole.width()), content.height() + bar + around);
  window->resize(wanted.boundedTo(room));
  return true;
}

void InstallDialogScreenFit() {
  QCoreApplication *app = QCoreApplication::instance();
  if (!app || app->findChild<QObject *>(kFilterName, Qt::FindDirectChildrenOnly))
    return;
  auto *filter = new CDialogScreenFitFilter(app);
  filter->setObjectName(kFilterName);
  app->installEventFilter(filter);
  // The focus given by a mnemonic or a click (Tab does it itself) scrolls
  // a fitted dialog's control into view.
  if (auto *widgets = qobject_cast<QApplication *>(app))
    QObject::connect(widgets, &QApplication::focusChanged, filter, [](QWidget *, QWidget *now) {
      for (QWidget *w = now ? now->parentWidget() : nullptr; w && !w->isWindow(); w = w->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(w); scroll && scroll->objectName() == kScrollAreaName) {
          scroll->ensureWidgetVisible(now);
          return;
        }
    });
}
