// F1 in the program's dialogs, opened from the wired main window's menu as a
// user opens them: each asks for the help of its own dialog (0x20000 plus
// its resource number, mapped to a topic), a page of the property sheet for
// that page's, as the main window's F1 asks for the default topic.

#include "app/common/CommandIds.h"
#include "app/frame/FrameRules.h"
#include "core/NeuronNet.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"
#include "tests/app/frame/WiredFrame.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

/// Presses F1 in \p dialog on the control that has the focus and waits
/// for the box it asks for. \returns the box's text ("" for none).
std::string PressF1(QWidget *dialog, CScriptedUiService &ui) {
  const size_t before = ui.GetBoxes().size();
  ui.QueueAnswer(IDOK);
  QWidget *focus = QApplication::focusWidget();
  if (!focus || focus->window() != dialog)
    focus = dialog;
  QTest::keyClick(focus, Qt::Key_F1);
  QElapsedTimer timer;
  timer.start();
  while (ui.GetBoxes().size() == before && timer.elapsed() < 5000)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  return ui.GetBoxes().size() > before ? ui.GetBoxes().back().text : std::string();
}

TEST(DialogHelpTest, F1InADialogShowsTheHelpOfThatDialog) {
  SWiredFrame wired;
  CScriptedUiService ui;
  CNeuron *neuron = CNetBuilder(wired.doc.Net()).Neuron(NT_HIDDEN, "n", {15000, 15000});
  wired.doc.SetSelection({neuron});
  wired.frame->show();

  struct SCase {
    int command;
    const char *dialog;
    int topic;
  };
  const SCase cases[] = {
      // Its text says "Press F1 for detailed help on this topic".
      {cmd::kConfigureMultiThreading, "Configure Multi Threading", kDefaultHelpTopic},
      // The neuron page (dialog 107) is the sheet's first.
      {cmd::kProperties, "Properties of a neuron", 60},
      {cmd::kAppAbout, "About", 2000},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.dialog);
    std::string help;
    AnswerNextDialog([&](QWidget *dialog) {
      help = PressF1(dialog, ui);
      dialog->close();
    });
    ASSERT_TRUE(wired.frame->RunCommand(c.command));
    EXPECT_EQ(help, NoHelpInstalledText(c.topic));
  }

  // The lesson editor, a tool window: its own context (dialog 133), which
  // the help file's map leaves to the default topic.
  ASSERT_TRUE(wired.frame->RunCommand(cmd::kLessonEditor));
  QWidget *editor = nullptr;
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window->isVisible() && window->windowTitle().startsWith("Lesson Editor"))
      editor = window;
  ASSERT_NE(editor, nullptr);
  QApplication::setActiveWindow(editor);
  ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
  EXPECT_EQ(PressF1(editor, ui), NoHelpInstalledText(kDefaultHelpTopic));
  editor->close();
}

} // namespace
