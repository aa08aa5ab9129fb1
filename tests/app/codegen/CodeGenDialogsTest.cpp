// The two code generation dialogs driven as a user drives them, and the
// "Code Generation" commands on a real document: the net name kept an
// identifier while typed, the configuration's caption and values, and a net
// that cannot be exported refused with its reason.

#include "app/codegen/CCodeGenCfgDlg.h"
#include "app/codegen/CodeGenCommands.h"
#include "app/codegen/EditCppCodeNetNameDlg.h"

#include "codegen/CodeGenC.h"
#include "codegen/CodeGenCpp.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"
#include "tests/app/AppTestSupport.h"
#include "training/TeachRunState.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/qtsupport/ChildWidget.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>

namespace {

// Fills the name and configuration dialogs through simulated keys and button presses, reads the
// widgets back, then runs the commands that open those dialogs. Message boxes and choosers land in
// a CScriptedUiService, whose answers are queued before the press that asks for them and whose
// record is checked afterwards. A command blocks while its dialog is open, so its handler is
// registered with AnswerNextDialog first. The C and C++ generators are process-wide singletons;
// tests that change them hold a GeneratorSettings, and CodeGenDocumentTest adds a temporary output
// folder and a document with two neurons.
QLineEdit *NameEdit(QWidget &dialog) {
  auto *edit = dialog.findChild<QLineEdit *>("netName");
  EXPECT_NE(edit, nullptr);
  return edit;
}

/// Types \p text (UTF-8) into \p edit key by key, non-ASCII characters
/// included.
void Type(QLineEdit *edit, const char *text) {
  for (QChar c : QString::fromUtf8(text)) {
    // The char overload of keyClick gets 7-bit characters alone; others are sent as an event
    // without a known key that carries the character as its text.
    if (c.unicode() < 0x80)
      QTest::keyClick(edit, char(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

TEST(NetNameDialogTest, TypedNamesStayIdentifiers) {
  struct SCase {
    const char *typed;
    const char *shown;
  };
  // Each unfit character becomes one underscore, so the length stays: the two letters after "Gr"
  // give "Gr__e". A leading digit is replaced, not prefixed: "2nd net" gives "_nd_net". The
  // literal is split before its "e" because a hex escape swallows the hex digits that follow it.
  const SCase cases[] = {{"Net-1", "Net_1"},
                         {"2nd net", "_nd_net"},
                         {"Gr\xc3\xbc\xc3\x9f"
                          "e",
                          "Gr__e"},
                         {"x", "x"},
                         {"7", "_"}};
  for (const SCase &c : cases) {
    CEditCppCodeNetNameDlg dialog("");
    dialog.show();
    QLineEdit *edit = NameEdit(dialog);
    Type(edit, c.typed);
    EXPECT_EQ(edit->text().toStdString(), c.shown) << c.typed;
    EXPECT_EQ(edit->cursorPosition(), edit->text().size()) << c.typed << ": the caret stays at the end";
  }
  // A proposed name is made an identifier at once.
  CEditCppCodeNetNameDlg proposed("my net");
  // No key is typed here, so the constructor itself has to clean the proposal.
  EXPECT_EQ(proposed.GetName(), "my_net");
}

TEST(NetNameDialogTest, TheCaretStaysWhereTheUserTyped) {
  struct SCase {
    const char *start;
    int caret;
    const char *typed;
    const char *shown;
    int caretAfter;
  };
  // Replacing the text of a line edit moves its caret to the end, so the dialog has to restore the
  // position. "-" typed at 3 in "Net1" gives "Net_1" with the caret at 4, behind the new
  // underscore, where the end would be 5.
  const SCase cases[] = {{"Net1", 3, "-", "Net_1", 4},
                         {"Grue", 2, "\xc3\xbc", "Gr_ue", 3},
                         {"net", 0, "9", "_net", 1}};
  for (const SCase &c : cases) {
    CEditCppCodeNetNameDlg dialog(c.start);
    dialog.show();
    QLineEdit *edit = NameEdit(dialog);
    edit->setCursorPosition(c.caret);
    Type(edit, c.typed);
    EXPECT_EQ(edit->text().toStdString(), c.shown) << c.start;
    EXPECT_EQ(edit->cursorPosition(), c.caretAfter) << c.start;
  }
}

TEST(NetNameDialogTest, AnEmptyNameKeepsTheDialogOpen) {
  CScriptedUiService ui;
  CEditCppCodeNetNameDlg dialog("net");
  EXPECT_EQ(dialog.windowTitle(), "Set net name for generated C++ code");
  dialog.show();
  QLineEdit *edit = NameEdit(dialog);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  // The dialog is not handed the service, so ui must exist, with its answer queued, before OK
  // brings up the box.
  ui.QueueAnswer(IDOK);
  Press(&dialog, "ok");
  ASSERT_EQ(ui.GetBoxes().size(), 1u);
  EXPECT_EQ(ui.GetBoxes()[0].text, "Name must not be empty");
  EXPECT_EQ(ui.GetBoxes()[0].caption, "Ivalid data entered");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  // The refused dialog is still usable and its field still empty, so the typed keys form the whole
  // name.
  QTest::keyClicks(edit, "Kept");
  Press(&dialog, "ok");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.GetName(), "Kept");
}

TEST(CodeGenConfigDialogTest, CaptionNamesTheLanguageAndControlsShowTheValues) {
  // The language 7 is neither of the two known values and gets the caption that names both.
  const std::pair<int, const char *> captions[] = {{CGL_C, "Configure C Code Generation"},
                                                   {CGL_CPP, "Configure C++ Code Generation"},
                                                   {7, "Configure C/C++ Code Generation"}};
  for (const auto &[language, caption] : captions) {
    SCodeGenConfig config;
    config.language = language;
    CCCodeGenCfgDlg dialog(config, "/work");
    EXPECT_EQ(dialog.windowTitle().toStdString(), caption);
  }
  SCodeGenConfig config;
  config.outputPath = "/out";
  // In both resolution fields 1 selects the 64 button and 0 the 32 button. The two start out
  // different, so controls wired to the wrong field would show.
  config.activationResolution = 1;
  config.calculationResolution = 0;
  CCCodeGenCfgDlg dialog(config, "/work");
  EXPECT_EQ(dialog.findChild<QLineEdit *>("outputPath")->text(), "/out");
  EXPECT_TRUE(dialog.findChild<QRadioButton *>("activation64")->isChecked());
  EXPECT_TRUE(dialog.findChild<QRadioButton *>("calculation32")->isChecked());
  // Checking one radio button clears its partner. Both settings are swapped, from 1 and 0 to 0 and
  // 1, so a GetConfig that returned the constructor's values or mixed up the fields would fail.
  dialog.findChild<QRadioButton *>("calculation64")->setChecked(true);
  dialog.findChild<QRadioButton *>("activation32")->setChecked(true);
  const SCodeGenConfig read = dialog.GetConfig();
  EXPECT_EQ(read.outputPath, "/out");
  EXPECT_EQ(read.activationResolution, 0);
  EXPECT_EQ(read.calculationResolution, 1);
}

TEST(CodeGenConfigDialogTest, BrowseCancelledOnAnEmptyPathTakesTheWorkingFolder) {
  CScriptedUiService ui;
  SCodeGenConfig config;
  config.language = CGL_CPP;
  CCCodeGenCfgDlg dialog(config, "/home/user/Documents/Kelvanor");
  dialog.show();
  // An empty optional stands for a chooser closed without a choice.
  ui.QueueFile(std::nullopt);
  Press(&dialog, "browse");
  EXPECT_EQ(dialog.findChild<QLineEdit *>("outputPath")->text(), "/home/user/Documents/Kelvanor");
  EXPECT_EQ(ui.GetQuestions().back().caption, "Set Output Path for C++ Code Generation...");
}

TEST(CodeGenDialogsLook, BothDialogsShowTheirControlsWhole) {
  SCodeGenConfig config;
  config.language = CGL_CPP;
  config.outputPath = "/home/user/Documents/Kelvanor/export";
  CCCodeGenCfgDlg configuration(config, "/home/user/Documents/Kelvanor");
  CheckWindowLook(&configuration, "211_codegen_config.png");
  CEditCppCodeNetNameDlg name("xor net");
  CheckWindowLook(&name, "270_cpp_net_name.png");
}

/// The process-wide generators' settings, put back at the end.
class GeneratorSettings {
public:
  // Takes the snapshot on construction, so the object must be declared before the first change to
  // a generator. The destructor writes it back even when a failed ASSERT leaves the test early.
  GeneratorSettings() {
    for (int language : {CGL_C, CGL_CPP})
      m_saved[language] = GetCodeGenConfig(Generator(language), language);
  }
  ~GeneratorSettings() {
    for (int language : {CGL_C, CGL_CPP})
      ApplyCodeGenConfig(m_saved[language], Generator(language));
  }
  static CCodeGen &Generator(int language) {
    // The two singletons have different types, so both branches are cast to the common base for
    // the conditional to yield one reference. A language other than CGL_C gives the C++ generator.
    return language == CGL_C ? static_cast<CCodeGen &>(CCodeGenC::GetInstance())
                             : static_cast<CCodeGen &>(CCodeGenCpp::GetInstance());
  }

private:
  // Indexed by the language constant itself, which works as long as CGL_C and CGL_CPP are 0 and 1.
  SCodeGenConfig m_saved[2];
};

TEST(CodeGenCommandsTest, ConfigurationIsStoredOnlyAfterOk) {
  GeneratorSettings saved;
  CCodeGen &cpp = GeneratorSettings::Generator(CGL_CPP);
  cpp.SetOutputPath("/before");
  // The first round changes the same fields as the second but leaves with Cancel, so "/before"
  // must survive it. Without the changes a dialog that stored on Cancel would go unnoticed.
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Configure C++ Code Generation");
    auto *edit = dialog->findChild<QLineEdit *>("outputPath");
    edit->setText("/after");
    dialog->findChild<QRadioButton *>("activation64")->setChecked(true);
    Press(dialog, "cancel");
  });
  EXPECT_FALSE(RunCodeGenConfiguration(CGL_CPP, "/work", nullptr));
  EXPECT_EQ(cpp.GetOutputPath(), "/before");
  AnswerNextDialog([](QWidget *dialog) {
    dialog->findChild<QLineEdit *>("outputPath")->setText("/after");
    dialog->findChild<QRadioButton *>("activation64")->setChecked(true);
    Press(dialog, "ok");
  });
  EXPECT_TRUE(RunCodeGenConfiguration(CGL_CPP, "/work", nullptr));
  EXPECT_EQ(cpp.GetOutputPath(), "/after");
  EXPECT_TRUE(cpp.GetActivationResolution());
  // Configuring one language must leave the other generator alone.
  EXPECT_NE(GeneratorSettings::Generator(CGL_C).GetOutputPath(), "/after");
}

/// A document whose net is an input linked to an output.
class CodeGenDocumentTest : public ::testing::Test {
protected:
  // Runs after the members are built, so m_saved already holds the former paths when the
  // generators are pointed at the temporary folder. The structure is analysed once both neurons
  // and their link are in place.
  CodeGenDocumentTest() : m_doc(Setup(m_temp)) {
    CNetBuilder builder(m_doc.Net());
    m_in = builder.Neuron(NT_INPUT, "In");
    m_out = builder.Neuron(NT_OUTPUT, "Out");
    builder.Link(m_in, m_out, 0.5);
    m_doc.Net().AnalyseStructure(nullptr, false);
    for (int language : {CGL_C, CGL_CPP})
      GeneratorSettings::Generator(language).SetOutputPath(m_temp.Path());
  }
  // Static because it runs in the initialiser list, before m_doc exists. It puts both teacher
  // files into the temporary folder.
  static SDocumentSetup Setup(const CTempFolder &temp) {
    SDocumentSetup setup;
    setup.teacherUserFile = temp.Path() + "/Teachers.cfg";
    setup.teacherFactoryFile = temp.Path() + "/FactoryTeachers.cfg";
    return setup;
  }

  // The declaration order matters: members are built from top to bottom and destroyed in reverse.
  // m_temp must precede m_doc, whose setup reads its path; m_ui outlives the document; m_saved
  // goes last and restores the generators.
  GeneratorSettings m_saved;
  CTempFolder m_temp;
  CScriptedUiService m_ui;
  CKelvanorDoc m_doc;
  CNeuron *m_in = nullptr;
  CNeuron *m_out = nullptr;
};

TEST_F(CodeGenDocumentTest, CppExportProposesTheNetFilesName) {
  EXPECT_TRUE(CanGenerateCode(m_doc));
  // The path merely names the document; no file is written to it here. Its base name "Test"
  // becomes the proposal and then part of NeuralNet_Test.cpp.
  m_doc.SetPathName(m_temp.Path() + "/Test.kvn");
  AnswerNextDialog([](QWidget *dialog) {
    EXPECT_EQ(NameEdit(*dialog)->text(), "Test");
    Press(dialog, "ok");
  });
  m_ui.QueueAnswer(IDNO); // the folder is not opened
  EXPECT_TRUE(RunGenerateCppCode(m_doc, nullptr));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "C++ Code Generation Finished");
  EXPECT_TRUE(std::filesystem::exists(m_temp.Path() + "/NeuralNet_Test.cpp"));
}

TEST_F(CodeGenDocumentTest, ANetWithANaNThresholdIsRefusedNamingTheNeuron) {
  // The value is set straight on the neuron after the net was analysed, so the refusal has to come
  // from the generation command.
  m_out->m_actThres = std::numeric_limits<double>::quiet_NaN();
  m_ui.QueueAnswer(IDOK);
  EXPECT_FALSE(RunGenerateCCode(m_doc));
  ASSERT_EQ(m_ui.GetBoxes().size(), 1u);
  EXPECT_EQ(m_ui.GetBoxes()[0].caption, "C-Code Generation Error");
  EXPECT_EQ(m_ui.GetBoxes()[0].text,
            "The threshold of neuron Out is not a finite number; no code can be generated for it.");
  // A refused export must leave no source file behind.
  EXPECT_FALSE(std::filesystem::exists(m_temp.Path() + "/NeuralNetDef.c"));
}

TEST_F(CodeGenDocumentTest, GenerationNeedsNeuronsAndNoActivity) {
  EXPECT_TRUE(CanGenerateCode(m_doc));
  g_scriptIdle.store(false);
  EXPECT_FALSE(CanGenerateCode(m_doc));
  // The flag is process-wide, so it is set back for later tests. It also has to be true here for
  // the last check to fail because of the emptied net and not because of the flag.
  g_scriptIdle.store(true);
  m_doc.OnNewDocument();
  EXPECT_FALSE(CanGenerateCode(m_doc));
}

} // namespace
