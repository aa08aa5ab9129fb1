// Texts cut to what a window can show: the cut itself, and the boxes and
// choosers of the user-interaction port, which lay out a megabyte of text
// (a script's message, a file name it made up) in a moment once it is cut.

#include "qtcommon/QtDialogService.h"
#include "qtcommon/ShownText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(ShownTextTest, KeepsTheStartOfALongTextAndSaysHowMuchIsLeftOut) {
  struct SCase {
    QString text;
    qsizetype limit;
    QString shown;
  } cases[] = {
      {"short", 10, "short"},
      {"exactly10!", 10, "exactly10!"},
      {"0123456789abc", 10, QString::fromUtf8("0123456789 \u2026 (3 more characters)")},
      // A character outside the basic plane is not split.
      {QString("abc") + QString::fromUcs4(U"\U0001F600") + "de", 4,
       QString::fromUtf8("abc \u2026 (4 more characters)")},
  };
  for (const SCase &c : cases)
    EXPECT_EQ(ShownText(c.text, c.limit), c.shown) << c.text.toStdString();
  const std::string megabyte(1 << 20, 'x');
  const QString shown = ShownText(megabyte);
  EXPECT_EQ(shown.left(kShownTextLimit), QString(kShownTextLimit, 'x'));
  EXPECT_TRUE(shown.endsWith(QString::fromUtf8("\u2026 (%1 more characters)").arg((1 << 20) - kShownTextLimit)));
  // Bytes that are not UTF-8 are shown as replacement characters.
  EXPECT_EQ(ShownText(std::string("a\xff" "b")), QString::fromUtf8("a\xEF\xBF\xBD" "b"));
}

/// Runs \p inspect on the next modal widget once it is open, then closes it.
void InspectNextModal(std::function<void(QWidget *)> inspect) {
  auto *timer = new QTimer;
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [timer, inspect] {
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    timer->stop();
    timer->deleteLater();
    inspect(modal);
    if (auto *dialog = qobject_cast<QDialog *>(modal))
      dialog->reject();
  });
  timer->start();
}

TEST(ShownTextTest, BoxesAndChoosersShowAMegabyteCut) {
  CQtDialogService ui;
  const std::string megabyte(1 << 20, 'm');

  QString text, title;
  InspectNextModal([&](QWidget *box) {
    text = static_cast<QMessageBox *>(box)->text();
    title = box->windowTitle();
  });
  QElapsedTimer shown;
  shown.start();
  ui.MessageBox(megabyte, megabyte, MB_OK);
  EXPECT_LE(text.size(), kShownTextLimit + 40);
  EXPECT_TRUE(text.startsWith(QString(100, 'm')));
  EXPECT_LE(title.size(), kShownTitleLimit + 40);
  // Laying out the whole megabyte took seconds to minutes.
  EXPECT_LT(shown.elapsed(), 3000);

  QString chooserTitle;
  QStringList filters;
  InspectNextModal([&](QWidget *chooser) {
    chooserTitle = chooser->windowTitle();
    filters = static_cast<QFileDialog *>(chooser)->nameFilters();
  });
  SFileDialogOptions options;
  options.title = megabyte;
  options.filters = {{megabyte, "*." + megabyte}};
  options.initialName = megabyte;
  EXPECT_FALSE(ui.ChooseOpenFile(options));
  EXPECT_LE(chooserTitle.size(), kShownTitleLimit + 40);
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_LE(filters.front().size(), 2 * kShownTitleLimit + 60);
}

} // namespace
