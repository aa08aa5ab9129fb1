//===- KelvanorApplication.cpp - The program's Qt application -------------===//

#include "app/frame/KelvanorApplication.h"

#include "platform/UiService.h"

#include <QEvent>

#include <optional>

// Sorts each event before Qt delivers it and, for the person's input, holds an origin scope open
// until the delivery returns.
CKelvanorApplication::CKelvanorApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool CKelvanorApplication::IsPersonsInput(const QEvent &event) {
  switch (event.type()) {
  // Qt builds this event itself from a key press, so spontaneous() would be false here.
  case QEvent::Shortcut:
    return true;
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::Wheel:
  case QEvent::ContextMenu:
  case QEvent::Close:
  case QEvent::Drop:
    // A close() called in code sends QEvent::Close too, but not spontaneously, so it yields false.
    return event.spontaneous();
  default:
    return false;
  }
}

bool CKelvanorApplication::notify(QObject *receiver, QEvent *event) {
  // Declared outside the if so that it lives until the receiver's handlers have returned.
  std::optional<CQuestionOriginScope> person;
  if (event && IsPersonsInput(*event))
    person.emplace(EQuestionOrigin::person);
  return QApplication::notify(receiver, event);
}
