// The teacher box and the script box on real combo boxes: their entries
// (repeated texts numbered), the selected entry, and what a choice does.

#include "tests/app/AppTestSupport.h"

#include "app/frame/ToolbarBoxes.h"
#include "scripting/StringHistory.h"
#include "training/RPropTeacher.h"
#include "training/TeacherManager.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Items(const QComboBox &box) {
  std::vector<std::string> items;
  for (int i = 0; i < box.count(); ++i)
    items.push_back(box.itemText(i).toStdString());
  return items;
}

/// A teacher manager whose files lie in a temporary folder, holding
/// teachers named \p names, the first selected and saved.
struct STeachers {
  // Declared before the manager, so it is destroyed after it and the folder outlives the manager
  // that uses its paths.
  CTempFolder folder;
  CTeacherManager manager;
  // The default teacher from the missing file takes index 0, so the names start at index 1:
  // {"Fast", "Slow"} gives Fast 1 and Slow 2. At least one name is needed for the selection below.
  explicit STeachers(const std::vector<std::string> &names) {
    manager.SetTeacherFilePaths(folder.Path() + "/Teachers.kvt", folder.Path() + "/Factory.kvt");
    manager.LoadTeacherFile(); // no file: one RPROP teacher
    for (const std::string &name : names) {
      auto teacher = std::make_unique<CRPropTeacher>();
      teacher->m_name = name;
      manager.AppendTeacher(std::move(teacher));
    }
    manager.SetSelectedIndex(1);
    // The tests that reload rely on this saved selection of 1.
    EXPECT_TRUE(manager.SaveTeacherFile());
  }
};

TEST(ToolbarBoxesTest, TeacherBoxListsTheTeachersAndSelectsTheSelectedOne) {
  STeachers t({"Fast", "Fast"});
  QComboBox box;
  CTeacherBox teachers(&box);
  teachers.Update(t.manager);
  const std::vector<std::string> items = Items(box);
  // The default teacher plus the two named ones.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1], "Fast");
  EXPECT_EQ(items[2], "Fast (2)");
  EXPECT_EQ(box.currentIndex(), 1);
}

TEST(ToolbarBoxesTest, ChoosingATeacherSelectsAndSavesIt) {
  STeachers t({"Fast", "Slow"});
  QComboBox box;
  CTeacherBox teachers(&box);
  teachers.Update(t.manager);
  box.setCurrentIndex(2);
  teachers.OnChange(t.manager);
  EXPECT_EQ(t.manager.GetSelectedIndex(), 2);
  // Changes the selection in memory only, so the reload gives 2 only if OnChange wrote the choice
  // to the file.
  t.manager.SetSelectedIndex(0);
  t.manager.LoadTeacherFile();
  EXPECT_EQ(t.manager.GetSelectedIndex(), 2);
}

TEST(ToolbarBoxesTest, AnEntryBeyondTheTeachersKeepsTheReloadedSelection) {
  STeachers t({"Fast"});
  QComboBox box;
  CTeacherBox teachers(&box);
  teachers.Update(t.manager);
  // Two teachers fill entries 0 and 1, so this one gets index 2, which no teacher has.
  box.addItem("stale");
  box.setCurrentIndex(2);
  t.manager.SetSelectedIndex(0); // unsaved: the reload brings 1 back
  teachers.OnChange(t.manager);
  EXPECT_EQ(t.manager.GetSelectedIndex(), 1);
}

TEST(ToolbarBoxesTest, ScriptBoxNumbersScriptsOfTheSameName) {
  CStringHistory history;
  history.Add("/a/run.as", "run.as");
  history.Add("/b/run.as", "run.as");
  history.m_current = 1;
  QComboBox box;
  CScriptBox scripts(&box);
  int changes = 0;
  // Connected before Update to catch signals from the filling: a first item added to an empty
  // combo box moves its index from -1 to 0.
  QObject::connect(&box, &QComboBox::currentIndexChanged, [&changes] { ++changes; });
  scripts.Update(history);
  EXPECT_EQ(Items(box), (std::vector<std::string>{"run.as", "run.as (2)"}));
  EXPECT_EQ(box.currentIndex(), 1);
  EXPECT_EQ(changes, 0) << "filling is no choice of the user";
  std::vector<std::string> chosen;
  box.setCurrentIndex(1);
  scripts.OnChange(history, [&chosen](const std::string &path) { chosen.push_back(path); });
  // Entry 1 is expected to be the path added first, so the later "/b/run.as" stands at entry 0,
  // although both share one text.
  EXPECT_EQ(chosen, (std::vector<std::string>{"/a/run.as"}));
}

TEST(ToolbarBoxesTest, WithoutABoxNothingHappens) {
  STeachers t({"Fast"});
  CTeacherBox teachers(nullptr);
  teachers.Update(t.manager);
  teachers.OnChange(t.manager);
  // Still the selection made by STeachers.
  EXPECT_EQ(t.manager.GetSelectedIndex(), 1);
  CStringHistory history;
  CScriptBox scripts(nullptr);
  scripts.Update(history);
  // The callback fails the test if it is called at all; the history is empty too.
  scripts.OnChange(history, [](const std::string &) { ADD_FAILURE(); });
}

} // namespace
