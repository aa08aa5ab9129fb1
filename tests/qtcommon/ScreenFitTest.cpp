//===- ScreenFitTest.cpp - Dialogs that fit their screen ------------------===//
//
// A dialog taller and wider than the screen (the offscreen screen of the
// tests) is fitted as it is shown: its controls scroll, its menu bar and its
// row of buttons stay in view, and the window fits the screen. A dialog
// that fits is left as it is.
//
//===----------------------------------------------------------------------===//

#include "qtcommon/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

/// A dialog of \p rows labelled fields, a menu bar and a row of OK and
/// Cancel (a button box, or a layout of buttons when \p buttonBox is off).
struct STallDialog {
  QDialog dialog;
  QMenuBar *menu = nullptr;
  std::vector<QPushButton *> buttons;
  std::vector<QLineEdit *> fields;

  STallDialog(int rows, int fieldWidth, bool buttonBox) {
    auto *layout = new QVBoxLayout(&dialog);
    menu = new QMenuBar(&dialog);
    menu->addMenu("&File")->addAction("Open...");
    layout->setMenuBar(menu);
    for (int i = 0; i < rows; ++i) {
      auto *row = new QHBoxLayout;
      auto *label = new QLabel(QString("Field %1:").arg(i), &dialog);
      auto *field = new QLineEdit(&dialog);
      field->setMinimumWidth(fieldWidth);
      label->setBuddy(field);
      row->addWidget(label);
      row->addWidget(field);
      layout->addLayout(row);
      fields.push_back(field);
    }
    if (buttonBox) {
      auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
      layout->addWidget(box);
      for (QAbstractButton *button : box->buttons())
        buttons.push_back(static_cast<QPushButton *>(button));
    } else {
      auto *row = new QHBoxLayout;
      row->addStretch();
      for (const char *text : {"&Close", "Cancel"}) {
        buttons.push_back(new QPushButton(text, &dialog));
        row->addWidget(buttons.back());
      }
      layout->addLayout(row);
    }
  }
};

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(ScreenFitTest, ADialogLargerThanTheScreenScrollsWithItsButtonsInView) {
  InstallDialogScreenFit();
  const QRect area = Available();
  for (bool buttonBox : {true, false}) {
    SCOPED_TRACE(buttonBox ? "button box" : "row of buttons");
    // Taller and wider than the screen.
    STallDialog tall(area.height() / 10, area.width(), buttonBox);
    ASSERT_GT(tall.dialog.sizeHint().height(), area.height());
    tall.dialog.show();
    QApplication::processEvents();
    const QSize room = ScreenRoomForWindow(area.size());
    EXPECT_LE(tall.dialog.width(), room.width());
    EXPECT_LE(tall.dialog.height(), room.height());
    EXPECT_TRUE(area.contains(tall.dialog.frameGeometry()));
    auto *scroll = tall.dialog.findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // The fields scroll; the menu bar and the buttons do not.
    for (QLineEdit *field : tall.fields)
      EXPECT_TRUE(scroll->widget()->isAncestorOf(field));
    EXPECT_FALSE(scroll->isAncestorOf(tall.menu));
    EXPECT_EQ(tall.dialog.layout()->menuBar(), tall.menu);
    for (QPushButton *button : tall.buttons) {
      EXPECT_FALSE(scroll->isAncestorOf(button)) << button->text().toStdString();
      const QRect place(button->mapTo(&tall.dialog, QPoint(0, 0)), button->size());
      EXPECT_TRUE(tall.dialog.rect().contains(place)) << button->text().toStdString();
    }
    // Tab goes through the fields first, then to the buttons.
    std::vector<QWidget *> order;
    for (QWidget *w = tall.dialog.nextInFocusChain(); w != &tall.dialog; w = w->nextInFocusChain())
      if (w->isVisibleTo(&tall.dialog) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
        order.push_back(w);
    ASSERT_GE(order.size(), tall.fields.size() + tall.buttons.size());
    EXPECT_EQ(order.front(), tall.fields.front());
    EXPECT_EQ(std::vector<QWidget *>(order.end() - long(tall.buttons.size()), order.end()),
              std::vector<QWidget *>(tall.buttons.begin(), tall.buttons.end()));
    // The focus put on the last field (by its mnemonic, say) shows it.
    QApplication::setActiveWindow(&tall.dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tall.dialog));
    scroll->verticalScrollBar()->setValue(0);
    tall.fields.back()->setFocus(Qt::ShortcutFocusReason);
    QApplication::processEvents();
    EXPECT_GT(scroll->verticalScrollBar()->value(), 0);
    const QRect place(tall.fields.back()->mapTo(scroll->viewport(), QPoint(0, 0)),
                      tall.fields.back()->size());
    EXPECT_GE(place.top(), 0);
    EXPECT_LE(place.bottom(), scroll->viewport()->height());
    // Shown again, it stays as it is.
    tall.dialog.hide();
    tall.dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(tall.dialog.findChildren<QScrollArea *>().size(), 1);
    EXPECT_LE(tall.dialog.height(), room.height());
  }
}

TEST(ScreenFitTest, ADialogThatFitsIsLeftAsItIs) {
  InstallDialogScreenFit();
  STallDialog small(3, 100, true);
  QLayout *layout = small.dialog.layout();
  small.dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(small.dialog.findChild<QScrollArea *>(), nullptr);
  EXPECT_EQ(small.dialog.layout(), layout);
}

} // namespace
