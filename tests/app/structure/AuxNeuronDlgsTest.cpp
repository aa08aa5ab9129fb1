//===- AuxNeuronDlgsTest.cpp - Element creation and firing-program dialogs ===//

#include "app/structure/AddDecayNeuronsDlg.h"
#include "app/structure/AddDelayNeuronsDlg.h"
#include "app/structure/AddIntegratorNeuronsDlg.h"
#include "app/structure/AuxNeuronChecks.h"
#include "app/widgets/DataExchange.h"
#include "app/properties/LaunchExeDlg.h"

#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "document/undo/CmdManager.h"
#include "document/DocTestSupport.h"
#include "document/KelvanorDoc.h"
#include "support/NetBuilder.h"
#include "support/ScriptedUiService.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

/// One row of a dialog table: the three texts, and the refusal expected (no
/// text: accepted).
struct SDialogCase {
  // The name is streamed into every expectation of RunRow, so a failing row can be told apart
  // although one test walks the whole table.
  const char *name;
  // Holds count, first and second text in that order. The first text goes into the field passed as
  // firstId, which is Max for decay and integrator neurons and From for delay neurons.
  SAuxNeuronTexts texts;
  const char *message; ///< null: accepted
  // ID of the field that must hold the focus after a refusal. Accepted rows put 0 here, and it is
  // not read for them.
  int focus;
};

/// Types \p c into \p dialog (shown, so that focus can move), presses OK and
/// checks the outcome against the row.
void RunRow(CAuxNeuronsDlgBase &dialog, const SDialogCase &c, int countId, int firstId,
            int secondId) {
  // A new service for each row, so the boxes read back below belong to this row alone.
  CScriptedUiService ui;
  // The answer to the message box has to be queued before accept() runs, because the box is shown
  // and answered inside that call. Accepted rows queue nothing, as they expect no box.
  if (c.message)
    ui.QueueAnswer(IDOK);
  // A countId of 0 means the dialog has no count field, as with the delay dialog; the count text
  // of the row is then ignored.
  if (countId != 0)
    dialog.Field(countId)->setText(QString::fromStdString(c.texts.count));
  dialog.Field(firstId)->setText(QString::fromStdString(c.texts.first));
  dialog.Field(secondId)->setText(QString::fromStdString(c.texts.second));
  dialog.show();
  // QApplication::focusWidget() reports a widget of the active window only, so without this the
  // focus check at the end could not succeed.
  QApplication::setActiveWindow(&dialog);
  // Starts the focus in the first field. Rows that expect the count or the second field therefore
  // show that the refusal moved it.
  dialog.Field(firstId)->setFocus();
  // Sets a known result before accept(), so that Accepted afterwards can only come from this call.
  dialog.setResult(QDialog::Rejected);
  dialog.accept();
  const std::vector<CScriptedUiService::SShownBox> boxes = ui.GetBoxes();
  if (!c.message) {
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
    EXPECT_TRUE(boxes.empty()) << c.name;
    return;
  }
  EXPECT_TRUE(dialog.isVisible()) << c.name << ": the dialog stays open";
  EXPECT_NE(dialog.result(), QDialog::Accepted) << c.name;
  // The assertion protects the boxes[0] accesses below. It leaves RunRow only, so the calling loop
  // still goes on to the next row.
  ASSERT_EQ(boxes.size(), 1u) << c.name;
  EXPECT_EQ(boxes[0].text, c.message) << c.name;
  EXPECT_EQ(boxes[0].caption, "Ivalid data entered") << c.name;
  EXPECT_EQ(QApplication::focusWidget(), dialog.Field(c.focus)) << c.name;
  dialog.hide();
}

// Runs each row on a new dialog. Min is tested from two neurons on: with count 1 a Min of 0
// passes, with count 2 the same 0 is refused. The range of a value comes before the comparison:
// Max 0.000001 also lies below Min 0.1, yet the message is about the minimum allowed value.
TEST(AuxNeuronDlgsTest, DecayDialogTable) {
  const SDialogCase cases[] = {
      {"defaults", {"5", "0.99", "0.1"}, nullptr, 0},
      {"count 1 with Min 0 is taken", {"1", "0.5", "0"}, nullptr, 0},
      {"Max 1.0 refused", {"1", "1.0", "0.1"},
       "Maximum allowed value for sustain factor is 0.99999.", kFieldDecayMax},
      {"Max too small", {"3", "0.000001", "0.1"},
       "Minimum allowed value for sustain factor is 0.00001.", kFieldDecayMax},
      {"Min 0 with two neurons", {"2", "0.5", "0"},
       "Minimum allowed value for sustain factor is 0.00001.", kFieldDecayMin},
      {"Min above the limit", {"2", "0.5", "1"},
       "Maximum allowed value for sustain factor is 0.99999.", kFieldDecayMin},
      {"Max not above Min", {"2", "0.5", "0.5"},
       "Minimum sustain factor must be smaller than maximum sustain factor.", kFieldDecayMin},
  };
  for (const SDialogCase &c : cases) {
    CAddDecayNeuronsDlg dialog;
    RunRow(dialog, c, kFieldDecayCount, kFieldDecayMax, kFieldDecayMin);
  }
  // The rows above were typed into other dialogs and partly accepted, for example 1, 0.5 and 0. A
  // new dialog still opens with 5, 0.99 and 0.1, so accepted values are not carried over.
  CAddDecayNeuronsDlg dialog;
  EXPECT_EQ(dialog.Field(kFieldDecayCount)->text(), "5");
  EXPECT_EQ(dialog.Field(kFieldDecayMax)->text(), "0.99");
  EXPECT_EQ(dialog.Field(kFieldDecayMin)->text(), "0.1");
}

// The limits 2 and 10000 are tested before From is compared with To. With 1 and 1 both values are
// too small and the focus lands in To, which shows that To is tested first. Equal values such as 4
// and 4 pass.
TEST(AuxNeuronDlgsTest, DelayDialogTable) {
  const SDialogCase cases[] = {
      {"defaults", {"", "2", "6"}, nullptr, 0},
      {"4 to 4 makes one neuron", {"", "4", "4"}, nullptr, 0},
      {"5 to 4 refused", {"", "5", "4"},
       "Link length in 'From' field must be smaller or equal to the value in 'To' field.",
       kFieldDelayFrom},
      {"To below 2 first", {"", "1", "1"}, "Minimum allowed value for delay link length is 2.",
       kFieldDelayTo},
      {"From below 2", {"", "1", "5"}, "Minimum allowed value for delay link length is 2.",
       kFieldDelayFrom},
      {"To above 10000", {"", "3", "10001"}, "Maximum allowed value for delay link length is 10000.",
       kFieldDelayTo},
  };
  for (const SDialogCase &c : cases) {
    CAddDelayNeuronsDlg dialog;
    // The 0 stands for the missing count field.
    RunRow(dialog, c, 0, kFieldDelayFrom, kFieldDelayTo);
  }
}

// Capacities must be evenly spaced whole numbers. Three neurons on 10..20 give steps of 10 / 2 =
// 5, so 10, 15 and 20; four would need steps of 10 / 3 and are refused, with the focus in the
// count. Equal Min and Max pass for one neuron, as in the defaults, but not for two.
TEST(AuxNeuronDlgsTest, IntegratorDialogTable) {
  const char *uneven = "Number of integrator neurons to be generated does not match integration "
                       "capacity range: Not possible to generate equidistant integration "
                       "capacities from these values.";
  const SDialogCase cases[] = {
      {"defaults", {"1", "1000", "1000"}, nullptr, 0},
      {"count 3 on 10..20", {"3", "20", "10"}, nullptr, 0},
      {"count 4 on 10..20 refused", {"4", "20", "10"}, uneven, kFieldIntegratorCount},
      {"Max 0", {"1", "0", "0"}, "Minimum allowed value for integrator capacity is 1.",
       kFieldIntegratorMax},
      {"Min 0 with two", {"2", "5", "0"}, "Minimum allowed value for integrator capacity is 1.",
       kFieldIntegratorMin},
      {"Min not below Max", {"2", "5", "5"},
       "Minimum integrator capacity must be smaller than maximum integrator capacity.",
       kFieldIntegratorMin},
  };
  for (const SDialogCase &c : cases) {
    CAddIntegratorNeuronsDlg dialog;
    RunRow(dialog, c, kFieldIntegratorCount, kFieldIntegratorMax, kFieldIntegratorMin);
  }
}

// Calls the checks without a dialog. An empty result means the texts were accepted and the values
// were written to the second argument; otherwise the result carries the field and the message.
TEST(AuxNeuronDlgsTest, FieldReadingRefusesBadTexts) {
  SDecayValues decay;
  const auto count = CheckDecayNeurons({"0", "0.5", "0.1"}, decay);
  ASSERT_TRUE(count);
  EXPECT_EQ(count->field, kFieldDecayCount);
  // Marks a text that comes from GetRangeMessage, here for whole numbers from 1 to 1000000, as
  // opposed to the fixed sentences in the tables above.
  EXPECT_TRUE(count->rangeMessage);
  EXPECT_EQ(count->text, GetRangeMessage(EFieldType::UInt, 1, 1000000));
  // One above the upper limit of the count.
  EXPECT_TRUE(CheckDecayNeurons({"1000001", "0.5", "0.1"}, decay));
  const auto number = CheckDecayNeurons({"2", "abc", "0.1"}, decay);
  ASSERT_TRUE(number);
  EXPECT_EQ(number->field, kFieldDecayMax);
  SDelayValues delay;
  // A link length is unsigned, so a minus sign is refused. Blanks around the digits are accepted:
  // " 3 " is read as 3.
  EXPECT_TRUE(CheckDelayNeurons({"", "-3", "5"}, delay));
  EXPECT_FALSE(CheckDelayNeurons({"", " 3 ", "5"}, delay));
  EXPECT_EQ(delay.from, 3u);
  EXPECT_EQ(delay.to, 5u);
}

/// A document with two neurons, both selected.
class LaunchExeDlgTest : public doctest::DocumentTest {
protected:
  LaunchExeDlgTest() {
    CNetBuilder build(m_doc->Net());
    m_a = build.Neuron(NT_HIDDEN, "A", {1000, 1000});
    m_b = build.Neuron(NT_HIDDEN, "B", {2000, 1000});
    // The flags come first, so that UpdateSelection() finds both neurons selected.
    m_a->m_selected = m_b->m_selected = true;
    m_doc->UpdateSelection();
  }
  ~LaunchExeDlgTest() override {
    // The document goes before the command list is cleared. The list is reached through a free
    // function and not held by the fixture, so clearing it keeps entries of one test out of the
    // next.
    m_doc.reset();
    GetCmdManager().Clear();
  }
  // Both neurons live in the net of m_doc; the fixture never deletes them, and the pointers are of
  // no use once the document is reset.
  CNeuron *m_a = nullptr;
  CNeuron *m_b = nullptr;
};

// One neuron launches and the other does not, so the box opens half checked and the fields show
// the launching neuron's path but stay disabled. OK in that state returns true and still writes
// nothing: the second neuron keeps its own path.
TEST_F(LaunchExeDlgTest, MixedFlagsOpenIndeterminateAndOkChangesNothing) {
  m_a->m_launchOnFire = true;
  m_a->m_launchProgram = "/usr/bin/aplay";
  m_a->m_launchArguments = "bell.wav";
  m_b->m_launchProgram = "/bin/other";
  // Without this flag the expectations inside the callback would pass unnoticed if the dialog
  // never opened.
  bool opened = false;
  EXPECT_TRUE(CLaunchExeDlg::Run(*m_doc, "/docs", nullptr, [&](CLaunchExeDlg &dialog) {
    opened = true;
    EXPECT_TRUE(dialog.LaunchBox()->isTristate());
    EXPECT_EQ(dialog.LaunchBox()->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(dialog.PathField()->text(), "/usr/bin/aplay");
    EXPECT_FALSE(dialog.PathField()->isEnabled());
    EXPECT_FALSE(dialog.BrowseButton()->isEnabled());
    // The callback plays the user; what it returns is taken as the dialog's result, and Run()
    // answers true for Accepted and false for Rejected.
    return int(QDialog::Accepted);
  }));
  EXPECT_TRUE(opened);
  EXPECT_TRUE(m_a->m_launchOnFire);
  EXPECT_FALSE(m_b->m_launchOnFire);
  EXPECT_EQ(m_b->m_launchProgram, "/bin/other");
  EXPECT_EQ(m_a->m_launchArguments, "bell.wav");
}

TEST_F(LaunchExeDlgTest, SwitchingOnWritesEveryNeuronAndCancelKeepsAll) {
  EXPECT_FALSE(CLaunchExeDlg::Run(*m_doc, "/docs", nullptr, [](CLaunchExeDlg &dialog) {
    dialog.LaunchBox()->click();
    dialog.PathField()->setText("/bin/true");
    return int(QDialog::Rejected);
  }));
  EXPECT_FALSE(m_a->m_launchOnFire);
  EXPECT_TRUE(m_a->m_launchProgram.empty());
  EXPECT_TRUE(CLaunchExeDlg::Run(*m_doc, "/docs", nullptr, [](CLaunchExeDlg &dialog) {
    // Disabled again on the second opening, so the click made before Cancel left no trace.
    EXPECT_FALSE(dialog.PathField()->isEnabled());
    dialog.LaunchBox()->click();
    EXPECT_TRUE(dialog.PathField()->isEnabled()) << "the click enables the fields";
    dialog.PathField()->setText("/bin/true");
    dialog.ArgumentField()->setText("--flag");
    return int(QDialog::Accepted);
  }));
  for (CNeuron *neuron : {m_a, m_b}) {
    EXPECT_TRUE(neuron->m_launchOnFire);
    EXPECT_EQ(neuron->m_launchProgram, "/bin/true");
    EXPECT_EQ(neuron->m_launchArguments, "--flag");
  }
  EXPECT_EQ(GetCmdManager().GetUndoName(), "Change Executable On Fire");
  // One undo step takes the change back.
  m_doc->OnUndo();
  EXPECT_FALSE(m_a->m_launchOnFire);
}

// Covers the three states of openOnFire: false when no neuron launches, true when all do, no value
// when they differ. The texts are picked by position in the list, and by different rules for
// launching and non-launching selections.
TEST(LaunchSettingsTest, ReadingFollowsTheSelectionOrder) {
  CNeuronNet net;
  CNetBuilder build(net);
  CNeuron *a = build.Neuron(NT_HIDDEN, "A");
  CNeuron *b = build.Neuron(NT_HIDDEN, "B");
  CNeuron *c = build.Neuron(NT_HIDDEN, "C");
  a->m_launchProgram = "/a";
  a->m_launchArguments = "x";
  b->m_launchProgram = "/b";
  b->m_launchArguments = "y";
  c->m_launchArguments = "z";
  SLaunchSettings none = LaunchSettingsOf({a, b, c});
  EXPECT_EQ(none.openOnFire, std::optional<bool>(false));
  EXPECT_EQ(none.program, "") << "none launches: the last neuron's path";
  // c comes last but has no path, so its "z" is passed over and b supplies "y".
  EXPECT_EQ(none.arguments, "y") << "the argument of the last neuron with a path";
  b->m_launchOnFire = c->m_launchOnFire = true;
  SLaunchSettings on = LaunchSettingsOf({b, c});
  EXPECT_EQ(on.openOnFire, std::optional<bool>(true));
  EXPECT_EQ(on.program, "/b") << "the first launching neuron's path";
  EXPECT_EQ(on.arguments, "y");
  SLaunchSettings mixed = LaunchSettingsOf({a, b, c});
  // Tests whether the optional holds a value, not what the value is; an optional holding false
  // would fail here. Empty stands for a mixed selection.
  EXPECT_FALSE(mixed.openOnFire);
  // a comes first but does not launch, so "/a" is skipped.
  EXPECT_EQ(mixed.program, "/b");
  // For an empty list both no value and false are accepted; only true would fail.
  EXPECT_FALSE(LaunchSettingsOf({}).openOnFire.has_value() &&
               LaunchSettingsOf({}).openOnFire.value());
}

TEST(LaunchSettingsTest, BrowseShowsProgramsByTheirModeAndStartsInThePathsFolder) {
  const SFileDialogOptions options = LaunchBrowseOptions("/opt/tools/run", "/home/u/Documents");
  EXPECT_EQ(options.title, "Select Executable");
  ASSERT_EQ(options.filters.size(), 2u);
  EXPECT_EQ(options.filters[0].description, "Executable files");
  EXPECT_EQ(options.filters[0].patterns, "*") << "programs here have no extension";
  EXPECT_TRUE(options.filters[0].executablesOnly);
  EXPECT_EQ(options.filters[1].description, "All Files");
  EXPECT_EQ(options.filters[1].patterns, "*");
  EXPECT_FALSE(options.filters[1].executablesOnly);
  EXPECT_TRUE(options.mustExist);
  EXPECT_EQ(options.initialFolder, "/opt/tools");
  // A bare name has no folder part, and neither has an empty path, so the second argument is used
  // as the starting folder.
  EXPECT_EQ(LaunchBrowseOptions("run", "/docs").initialFolder, "/docs");
  EXPECT_EQ(LaunchBrowseOptions("", "/docs").initialFolder, "/docs");
}

} // namespace
