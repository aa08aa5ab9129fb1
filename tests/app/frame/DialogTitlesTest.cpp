// The dialogs with long titles, opened from the wired main window's menu
// commands as a user opens them: each is wide enough to show its whole
// title in the title bar, and shows every control whole and inside it.

#include "app/common/CommandIds.h"
#include "core/NeuronNet.h"
#include "qtcommon/WindowTitleFit.h"
#include "support/NetBuilder.h"
#include "tests/app/frame/WiredFrame.h"

#include <QGroupBox>
#include <QTabBar>

#include <gtest/gtest.h>

#include <string>

namespace {

/// Checks what a user sees of the open \p dialog: its title whole, every
/// label, button and field whole and inside it, every group box wide enough
/// for its title and every tab bar wide enough for all its tabs.
void CheckDialogShowsEverything(QWidget *dialog, const std::string &file) {
  const QString title = dialog->windowTitle();
  SCOPED_TRACE(title.toStdString());
  EXPECT_GE(dialog->width(), TitleBarWidth(title)) << "the title is cut";
  CheckWindowLook(dialog, file.c_str());
  for (QGroupBox *box : dialog->findChildren<QGroupBox *>()) {
    if (box->isVisibleTo(dialog)) {
      EXPECT_GE(box->width(), box->minimumSizeHint().width())
          << "group box " << box->title().toStdString() << " is cut";
    }
  }
  // A tab bar's size hint holds every tab at its full width.
  for (QTabBar *tabs : dialog->findChildren<QTabBar *>()) {
    if (tabs->isVisibleTo(dialog)) {
      EXPECT_GE(tabs->width(), tabs->sizeHint().width()) << "not every tab is shown whole";
    }
  }
}

struct SDialogCase {
  int command;
  const char *title;
  const char *file;
};

TEST(DialogTitlesTest, DialogsFromTheMenuShowTheirWholeTitleAndContents) {
  SWiredFrame wired;
  // "Properties..." edits the selected neuron.
  CNeuron *neuron = CNetBuilder(wired.doc.Net()).Neuron(NT_HIDDEN, "n", {15000, 15000});
  wired.doc.SetSelection({neuron});
  wired.frame->show();

  const SDialogCase cases[] = {
      {cmd::kAppAbout, "About Kelvanor", "about.png"},
      {cmd::kSetProcessPriority, "Set Process Priority of Kelvanor", "priority.png"},
      {cmd::kSetUndoBufferSize, "Set Undo Buffer Size", "undo-size.png"},
      {cmd::kProperties, nullptr, "properties.png"},
      {cmd::kStandbySuppression, "Configure Standby Mode Suppression", "standby.png"},
      {cmd::kAdjustPrecision, "Adjust number of decimal places for display", "precision.png"},
      {cmd::kConfigureMultiThreading, "Edit Multi Threading Configuration", "threads.png"},
      {cmd::kUseStartupScript, "Startup Script Execution Settings", "startup.png"},
  };
  for (const SDialogCase &c : cases) {
    SCOPED_TRACE(c.file);
    QString title;
    AnswerNextDialog([&](QWidget *dialog) {
      title = dialog->windowTitle();
      CheckDialogShowsEverything(dialog, c.file);
      dialog->close();
    });
    ASSERT_TRUE(wired.frame->RunCommand(c.command));
    ASSERT_FALSE(title.isEmpty()) << "no dialog was opened";
    if (c.title) {
      EXPECT_EQ(title.toStdString(), c.title);
    }
  }
}

} // namespace
