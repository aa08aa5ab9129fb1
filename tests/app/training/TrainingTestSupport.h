//===- TrainingTestSupport.h - Driving the training windows in tests -*- C++ -*-===//
//
// Typing into and clicking the training windows as a user would (Qt Test on
// the offscreen platform), and a table runner for the refusals of a dialog's
// fields: each case types its texts, presses OK and expects either the one
// refusal message with the dialog still open, or the dialog closed with OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "tests/app/ChildWidget.h"

#include "app/widgets/DataExchange.h"
#include "platform/UiService.h"
#include "support/ScriptedUiService.h"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trainingtest {

/// Replaces the text of \p edit by typing \p text.
inline void Type(QLineEdit *edit, const QString &text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

/// Clicks \p button with the mouse, near its left end: a check box or radio
/// button takes clicks only on its indicator and text.
inline void Click(QAbstractButton *button) {
  const QPoint at(std::min(8, button->width() / 2), button->height() / 2);
  QTest::mouseClick(button, Qt::LeftButton, Qt::KeyboardModifiers(), at);
}

/// Types \p text into the edit \p name of \p dialog.
inline void TypeInto(QWidget *dialog, const char *name, const QString &text) {
  if (auto *edit = Child<QLineEdit>(dialog, name))
    Type(edit, text);
}

/// Clicks the button \p name of \p dialog.
inline void ClickOn(QWidget *dialog, const char *name) {
  if (auto *button = Child<QAbstractButton>(dialog, name))
    Click(button);
}

/// The shared field checks' messages (their wording belongs to app/DataExchange).
inline std::string NumberRange(double low, double high) {
  return GetRangeMessage(EFieldType::Double, low, high);
}
inline std::string IntegerRange(double low, double high) {
  return GetRangeMessage(EFieldType::Int, low, high);
}
inline std::string NotANumber() { return GetParseMessage(EFieldType::Double); }
inline std::string NotAnInteger() { return GetParseMessage(EFieldType::Int); }
inline std::string NotPositive() { return GetParseMessage(EFieldType::UInt); }

/// One step of a case: types \c text into the edit \c field, or, without a
/// text, clicks the button \c field.
struct SEdit {
  const char *field;
  const char *text = nullptr;
};

/// One row of a refusal table: the texts typed, then the refusal OK gives
/// (empty: OK closes the dialog) and its caption (empty: the program's).
struct SRefusalCase {
  std::vector<SEdit> edits;
  std::string refusal;
  std::string caption;
};

/// Runs every case on a fresh dialog from \p make; \p accepted (optional)
/// checks the values after a case that closed with OK.
inline void RunRefusalTable(const std::function<std::unique_ptr<QDialog>()> &make,
                            const std::vector<SRefusalCase> &cases,
                            const std::function<void(QDialog *)> &accepted = {}) {
  for (size_t i = 0; i < cases.size(); ++i) {
    const SRefusalCase &c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i) + ": " + c.refusal);
    CScriptedUiService ui;
    if (!c.refusal.empty())
      ui.QueueAnswer(IDOK);
    std::unique_ptr<QDialog> dialog = make();
    dialog->show();
    for (const SEdit &edit : c.edits) {
      if (edit.text)
        TypeInto(dialog.get(), edit.field, QString::fromUtf8(edit.text));
      else
        ClickOn(dialog.get(), edit.field);
    }
    ClickOn(dialog.get(), "ok");
    const auto boxes = ui.GetBoxes();
    if (c.refusal.empty()) {
      EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.front().text);
      EXPECT_EQ(dialog->result(), QDialog::Accepted);
      EXPECT_FALSE(dialog->isVisible());
      if (accepted && dialog->result() == QDialog::Accepted)
        accepted(dialog.get());
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().text, c.refusal);
    EXPECT_EQ(boxes.front().caption, c.caption);
    EXPECT_TRUE(dialog->isVisible()) << "a refusal keeps the dialog open";
    EXPECT_NE(dialog->result(), QDialog::Accepted);
  }
}

} // namespace trainingtest
