//===- QtTestSupport.cpp - Helpers of the programs' window tests ----------===//

#include "tests/qtsupport/QtTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Answers modal dialogs, checks window layouts and redirects user-scope QSettings for tests.
// AnswerNextDialog must be called before the code that opens the dialog, because its timer then
// fires inside that dialog's event loop. CheckWindowLook measures the controls that TextControls
// picks. KeepUserSettingsIn records its folder in a shared static, where CTestSettingsProfile
// finds the one to restore, so nested profiles must end in reverse order.
void AnswerNextDialog(std::function<void(QWidget *dialog)> answer) {
  auto *timer = new QTimer;
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    // Stopped before answering, since the answer may run an event loop in which another tick would
    // answer again.
    timer->stop();
    timer->deleteLater();
    answer(modal);
  });
  timer->start();
}

namespace {

/// The controls whose text must be seen whole.
std::vector<QWidget *> TextControls(QWidget *window) {
  std::vector<QWidget *> controls;
  for (QWidget *child : window->findChildren<QWidget *>()) {
    if (!child->isVisibleTo(window))
      continue;
    auto *label = qobject_cast<QLabel *>(child);
    if ((label && !label->wordWrap() && !label->text().isEmpty()) ||
        qobject_cast<QAbstractButton *>(child) || qobject_cast<QLineEdit *>(child) ||
        qobject_cast<QComboBox *>(child))
      controls.push_back(child);
  }
  return controls;
}

} // namespace

void CheckWindowLook(QWidget *window, const char *file) {
  SCOPED_TRACE(file);
  window->show();
  QApplication::processEvents();
  const QRect inside = window->rect();
  const std::vector<QWidget *> controls = TextControls(window);
  std::vector<QRect> areas;
  for (QWidget *control : controls) {
    // A control's own position is relative to its direct parent, so nested controls need mapping.
    const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
    const QString text = control->property("text").toString();
    EXPECT_TRUE(inside.contains(area)) << text.toStdString() << " lies outside the window";
    // A line edit scrolls its text, so its width is not checked.
    if (!qobject_cast<QLineEdit *>(control)) {
      EXPECT_GE(control->width(), control->minimumSizeHint().width())
          << text.toStdString() << " is cut off";
    }
    // Both vectors share indexes, and looking only at earlier areas tests each pair once. Touching
    // is allowed: x 0 with width 10 ends at 9, clear of a neighbour at 10.
    for (size_t i = 0; i < areas.size(); ++i)
      EXPECT_FALSE(areas[i].intersects(area))
          << text.toStdString() << " overlaps "
          << controls[i]->property("text").toString().toStdString();
    areas.push_back(area);
  }
  if (const char *folder = std::getenv("KV_GRAB_DIR")) {
    EXPECT_TRUE(window->grab().save(QString::fromUtf8(folder) + "/" + file));
  }
}

namespace {
/// The folder KeepUserSettingsIn named last.
std::string &UserSettingsFolder() {
  // First used in a profile's constructor at the latest, so it outlives even a static profile,
  // whose destructor reads it.
  static std::string folder;
  return folder;
}
} // namespace

void KeepUserSettingsIn(const std::string &folder) {
  const QString path = QString::fromStdString(folder);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
  UserSettingsFolder() = folder;
}

CTestSettingsProfile::CTestSettingsProfile() : m_previous(UserSettingsFolder()) {
  KeepUserSettingsIn(m_folder.Path());
}

CTestSettingsProfile::~CTestSettingsProfile() {
  // With no earlier folder, the path stays on this profile's own.
  if (!m_previous.empty())
    KeepUserSettingsIn(m_previous);
}
