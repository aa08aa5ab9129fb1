//===- DialogHelpKey.cpp - F1 in the program's dialogs --------------------===//

#include "app/frame/DialogHelpKey.h"

#include "app/frame/FrameRules.h"
#include "app/widgets/DialogHelp.h"

#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Watches the key presses of the whole application through an event filter and turns a plain F1 in
// a dialog into a delayed call of m_help. eventFilter returns true for a key it takes, so the
// dialog never sees it.
CDialogHelpKey::CDialogHelpKey(QWidget *mainWindow, std::function<void(unsigned context)> help)
    : QObject(mainWindow), m_mainWindow(mainWindow), m_help(std::move(help)) {
  if (QCoreApplication *app = QCoreApplication::instance())
    app->installEventFilter(this);
}

CDialogHelpKey::~CDialogHelpKey() {
  if (QCoreApplication *app = QCoreApplication::instance())
    app->removeEventFilter(this);
}

unsigned CDialogHelpKey::ContextOf(const QWidget *widget) {
  const int id = GetDialogHelpId(widget);
  return id > 0 ? kHelpContextDialog + unsigned(id) : 0;
}

bool CDialogHelpKey::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
    return false;
  const auto *key = static_cast<QKeyEvent *>(event);
  if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
    return false;
  auto *widget = static_cast<QWidget *>(watched);
  QWidget *window = widget->window();
  // The main window has its accelerator; a message box asks for no help.
  if (window == m_mainWindow || !qobject_cast<QDialog *>(window) ||
      qobject_cast<QMessageBox *>(window))
    return false;
  // Repeats from holding F1 down are swallowed without a second call, so one press asks for help
  // once.
  if (key->isAutoRepeat())
    return true;
  // The help box opens once the key has been handled.
  const unsigned context = ContextOf(widget);
  // The timer is bound to this, so it is dropped when the object dies first. Only the context
  // number is captured, because the widget may be gone by then.
  QTimer::singleShot(0, this, [this, context] {
    if (m_help)
      m_help(context);
  });
  return true;
}
