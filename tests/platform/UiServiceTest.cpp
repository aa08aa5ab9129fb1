/*
 * Tests how message boxes, inputs and file choosers are answered through one process-wide service.
 * Without a window each request gets a fixed, cautious answer. The scripted service installs
 * itself while it lives, takes its answers from queues filled beforehand and records each request
 * for later checks. It reports misuse as a test failure, which the tests here catch and expect.
 */
#include "platform/UiService.h"

#include "tests/support/ScriptedUiService.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

// Where a box has a Cancel, Abort or No button, that is the answer. Icon bits share the type value
// but do not matter: MB_YESNO with MB_ICONQUESTION still gives IDNO.
TEST(UiService, WithoutAWindowEachButtonSetGetsItsSafeAnswer) {
  struct {
    unsigned type;
    int answer;
  } const cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_YESNOCANCEL | MB_ICONWARNING, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDNO},
      {MB_RETRYCANCEL | MB_ICONERROR, IDCANCEL},
  };
  CNoWindowUiService service;
  for (const auto &c : cases) {
    EXPECT_EQ(service.MessageBox("text", "caption", c.type), c.answer) << "type " << c.type;
    EXPECT_EQ(GetNoWindowAnswer(c.type), c.answer) << "type " << c.type;
  }
}

TEST(UiService, WithoutAWindowEveryInputIsCancelled) {
  CNoWindowUiService service;
  EXPECT_FALSE(service.InputText("Caption", "Prompt", "initial"));
  EXPECT_FALSE(service.InputPassword(EPasswordPurpose::openFile));
  EXPECT_FALSE(service.ChooseOpenFile({}));
  EXPECT_FALSE(service.ChooseSaveFile({}));
}

TEST(UiService, ProcessWideServiceDefaultsToTheOneWithoutWindow) {
  // The return value is the service set before. It must be null, since the checks below rely on no
  // service being left installed.
  ASSERT_EQ(SetUiService(nullptr), nullptr);
  EXPECT_NE(dynamic_cast<CNoWindowUiService *>(&GetUiService()), nullptr);
  EXPECT_EQ(AfxMessageBox("Really?", MB_YESNO), IDNO);
  {
    CScriptedUiService ui;
    EXPECT_EQ(&GetUiService(), &ui);
    {
      CNoWindowUiService inner;
      // Declared after inner, so it is destroyed first and puts ui back while inner still exists.
      CScopedUiService scope(inner);
      EXPECT_EQ(&GetUiService(), &inner);
    }
    EXPECT_EQ(&GetUiService(), &ui);
  }
  EXPECT_NE(dynamic_cast<CNoWindowUiService *>(&GetUiService()), nullptr);
}

TEST(ScriptedUiService, AnswersInOrderAndRecordsEveryBox) {
  CScriptedUiService ui;
  // Answers are handed out in the order queued, so they must match the order of the boxes below.
  ui.QueueAnswer(IDYES);
  ui.QueueAnswer(IDOK);
  EXPECT_EQ(GetUiService().MessageBox("Really delete?", "Request", MB_YESNO | MB_ICONQUESTION),
            IDYES);
  // Only the text is given; the record below shows an empty caption and MB_OK.
  EXPECT_EQ(AfxMessageBox("Lesson successfully split!"), IDOK);

  auto boxes = ui.GetBoxes();
  // An assertion, because the lines below index into the list.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Really delete?");
  EXPECT_EQ(boxes[0].caption, "Request");
  EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(boxes[0].answer, IDYES);
  EXPECT_EQ(boxes[1].caption, "");
  EXPECT_EQ(boxes[1].type, MB_OK);
}

TEST(ScriptedUiService, AnswersQuestionsOfEveryKind) {
  CScriptedUiService ui;
  ui.QueueText("renamed");
  // An empty optional plays the user cancelling the question.
  ui.QueueText(std::nullopt);
  ui.QueuePassword(SPasswordEntry{"secret", true});
  ui.QueueFile("/home/u/a.kvl");
  ui.QueueFile(std::nullopt);

  EXPECT_EQ(GetUiService().InputText("Name", "New name:", "old"), "renamed");
  EXPECT_FALSE(GetUiService().InputText("Name", "New name:", "old"));
  auto password = GetUiService().InputPassword(EPasswordPurpose::openFile);
  ASSERT_TRUE(password);
  EXPECT_EQ(password->password, "secret");
  EXPECT_TRUE(password->setAsDefault);

  SFileDialogOptions options;
  options.title = "Load Lesson";
  options.filters = {{"Kelvanor Lessons (*.kvl)", "*.kvl"}};
  options.defaultExtension = "kvl";
  options.initialFolder = "/home/u";
  EXPECT_EQ(GetUiService().ChooseOpenFile(options), "/home/u/a.kvl");
  options.title = "Save Lesson #1 As...";
  // Open and save choosers draw from the same queue, so this call gets the second entry, the
  // cancelled one.
  EXPECT_FALSE(GetUiService().ChooseSaveFile(options));

  auto questions = ui.GetQuestions();
  // Cancelled questions are recorded too: two texts, a password, an open and a save make five, at
  // indices 0 to 4.
  ASSERT_EQ(questions.size(), 5u);
  EXPECT_EQ(questions[0].kind, CScriptedUiService::SQuestion::text);
  EXPECT_EQ(questions[0].prompt, "New name:");
  EXPECT_EQ(questions[0].initial, "old");
  EXPECT_EQ(questions[2].kind, CScriptedUiService::SQuestion::password);
  EXPECT_EQ(questions[3].kind, CScriptedUiService::SQuestion::openFile);
  EXPECT_EQ(questions[3].caption, "Load Lesson");
  EXPECT_EQ(questions[3].initialFolder, "/home/u");
  EXPECT_EQ(questions[4].kind, CScriptedUiService::SQuestion::saveFile);
  EXPECT_EQ(ui.GetUnusedAnswerCount(), 0u);
}

TEST(ScriptedUiService, FailsTheTestForAnUnexpectedBox) {
  CScriptedUiService ui;
  int answer = 0;
  // The macro catches the failure and passes only if there is exactly one whose message contains
  // the given text.
  EXPECT_NONFATAL_FAILURE(answer = AfxMessageBox("Surprise", MB_YESNO), "unexpected message box");
  EXPECT_EQ(answer, IDNO); // answered as without a window
  EXPECT_EQ(ui.GetBoxes().size(), 1u);
}

TEST(ScriptedUiService, FailsTheTestForAnAnswerThatIsNotAButtonOfTheBox) {
  CScriptedUiService ui;
  // IDYES is a valid answer in general, but a box of type MB_OK has no such button.
  ui.QueueAnswer(IDYES);
  EXPECT_NONFATAL_FAILURE(AfxMessageBox("Only OK here", MB_OK), "not a button");
}

TEST(ScriptedUiService, FailsTheTestForUnusedAnswersAndUnexpectedQuestions) {
  // Unused answers are reported when the service is destroyed, so its whole life must lie inside
  // the checked statement.
  EXPECT_NONFATAL_FAILURE(
      {
        CScriptedUiService ui;
        ui.QueueAnswer(IDOK);
      },
      "unused");
  // Nothing is queued here, so each question is unexpected.
  CScriptedUiService ui;
  EXPECT_NONFATAL_FAILURE(GetUiService().ChooseOpenFile({}), "unexpected file chooser");
  EXPECT_NONFATAL_FAILURE(GetUiService().InputPassword(EPasswordPurpose::setNew),
                          "unexpected password");
}

TEST(ScriptedUiService, WaitCursorNestsAndBalances) {
  CScriptedUiService ui;
  {
    CWaitCursor outer;
    {
      CWaitCursor inner;
      // Each CWaitCursor adds one to the depth for as long as it lives.
      EXPECT_EQ(ui.GetWaitCursorDepth(), 2);
    }
    EXPECT_EQ(ui.GetWaitCursorDepth(), 1);
  }
  EXPECT_EQ(ui.GetWaitCursorDepth(), 0);
  // Unlike the depth, the count of wait cursors begun does not go down again.
  EXPECT_EQ(ui.GetWaitCursorCount(), 2);
  // The depth is already 0, so this end has no matching begin.
  EXPECT_NONFATAL_FAILURE(ui.EndWaitCursor(), "without being begun");
}
