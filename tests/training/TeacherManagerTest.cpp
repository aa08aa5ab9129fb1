//===- TeacherManagerTest.cpp - Teacher list, teacher file and dialog -----===//

#include "training/TeacherManager.h"
#include "core/AppFolders.h"

#include "core/NeuronNet.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/ByteBuilder.h"
#include "tests/support/ScriptedUiService.h"
#include "tests/training/TeacherTestSupport.h"
#include "training/TeacherTypes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

/// A teacher whose class archives cannot store (not serial): saving a list
/// that holds it fails in the middle of the file.
class CUnsavableTeacher : public CTeacher {
  KV_DECLARE_DYNAMIC(CUnsavableTeacher)
};

} // namespace

// The unnamed namespace is closed before this macro and reopened after it; the class can still be
// named here because its members are visible in the enclosing scope.
KV_IMPLEMENT_DYNAMIC(CUnsavableTeacher, CTeacher)

namespace {

/// The class name a new RPROP teacher has in this build.
std::string FallbackClassName() {
  // The name is asked of a real fallback teacher instead of being written out, so the tests hold
  // for whichever class the build provides.
  return CreateFallbackTeacher()->GetRuntimeClass()->m_className;
}

/// A manager on files in a temporary folder, with a scripted user.
class TeacherManagerTest : public testing::Test {
protected:
  // Creates both folders but no files, so that each test decides whether it starts with a user
  // file, a factory file or neither. The paths are redirected before any load, which keeps the
  // tests away from the real data folder.
  TeacherManagerTest() {
    std::filesystem::create_directories(m_folder.Path("data/Config"));
    std::filesystem::create_directories(m_folder.Path("program/Teachers"));
    m_manager.SetTeacherFilePaths(UserFile(), FactoryFile());
  }

  std::string UserFile() const { return m_folder.Path("data/Config/Teachers.kvt"); }
  std::string FactoryFile() const { return m_folder.Path("program/Teachers/Teachers.kvt"); }

  /// The bytes of a teacher file holding plain teachers named \p names.
  static std::vector<uint8_t> PlainTeacherFile(int32_t selected,
                                               const std::vector<std::string> &names) {
    // This layout has to match what the manager writes byte for byte, since several tests compare
    // saved files with it. It starts with the selected index and the teacher count.
    ByteBuilder b;
    b.I32(selected).Count(unsigned(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      // Only the first object spells out its class name and schema 8; the later ones refer back to
      // it as class 1. For the names A, B and C that gives one full class entry and two
      // references.
      if (i == 0)
        b.NewClass("CTeacher", 8);
      else
        b.ClassRef(1);
      // Name, pattern repetitions, lesson repetitions, learning rate and target net error, in this
      // order.
      b.Str(names[i]).I32(1).I32(1).F64(0.05).F64(0.0);
      // Ten single bytes: batch, reapply pattern, use lesson, the three weblink flags, pattern
      // select, reset net, rename winners and on-the-fly net error. They have to equal a plain
      // teacher's defaults wherever a test compares them with a saved one.
      b.U8(0).U8(1).U8(1).U8(0).U8(1).U8(1).U8(0).U8(0).U8(0).U8(0);
    }
    return b.Get();
  }

  /// Expects the list to be exactly one new RPROP teacher at index 0.
  void ExpectFallbackList() {
    // The ASSERT protects the GetTeacher(0) calls below. It leaves only this helper, not the test
    // that called it.
    ASSERT_EQ(m_manager.GetTeacherCount(), 1u);
    EXPECT_EQ(m_manager.GetSelectedIndex(), 0);
    EXPECT_EQ(m_manager.GetTeacher(0)->m_name, "RPROP");
    EXPECT_EQ(m_manager.GetTeacher(0)->GetRuntimeClass()->m_className, FallbackClassName());
  }

  // Declared first and therefore destroyed last, so the folder outlives the manager that works on
  // its files.
  CTeacherTempFolder m_folder;
  CScriptedUiService m_user;
  CTeacherManager m_manager;
};

// Checks the default paths without the fixture, which would replace them.
TEST(TeacherManagerPaths, FilesLiveInTheDataAndProgramFolders) {
  EXPECT_EQ(CTeacherManager::GetDefaultUserFilePath(),
            GetUserDataFolder() + "/Config/Teachers.kvt");
  EXPECT_EQ(CTeacherManager::GetDefaultFactoryFilePath(),
            GetProgramFolder() + "/Teachers/Teachers.kvt");
  // Nine characters are the slash and the eight letters of the folder name.
  EXPECT_EQ(GetUserDataFolder().substr(GetUserDataFolder().size() - 9), "/Kelvanor");
  EXPECT_TRUE(std::filesystem::is_directory(GetProgramFolder()));
}

// The fallback teacher exists in memory only. Loading alone must not create a user file, nor
// bother the user with a message.
TEST_F(TeacherManagerTest, NoFileGivesOneRPropTeacherAndWritesNothing) {
  m_manager.LoadTeacherFile();
  ExpectFallbackList();
  EXPECT_FALSE(std::filesystem::exists(UserFile()));
  EXPECT_TRUE(m_user.GetBoxes().empty());
}

// Cuts a valid file at one length after another. A partly read list must not survive, so even a
// cut inside the second teacher gives the fallback and not a list with A alone.
TEST_F(TeacherManagerTest, EveryTruncationOfAFileGivesOneRPropTeacher) {
  std::vector<uint8_t> bytes = PlainTeacherFile(1, {"A", "B"});
  ForEachTruncation(bytes, [this](const std::vector<uint8_t> &cut) {
    WriteFileBytes(UserFile(), cut);
    m_manager.LoadTeacherFile();
    ExpectFallbackList();
  });
  EXPECT_TRUE(m_user.GetBoxes().empty()) << "a damaged file is not reported";

  // The uncut bytes do load, which shows that the cuts caused the fallbacks and that the manager
  // recovers after failed loads.
  WriteFileBytes(UserFile(), bytes);
  m_manager.LoadTeacherFile();
  EXPECT_EQ(m_manager.GetTeacherNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(m_manager.GetSelectedIndex(), 1);
}

// The file is well formed but its count is 0. It is treated like a missing one, so the list is not
// empty after loading.
TEST_F(TeacherManagerTest, AFileWithoutTeachersGivesOneRPropTeacher) {
  WriteFileBytes(UserFile(), PlainTeacherFile(0, {}));
  m_manager.LoadTeacherFile();
  ExpectFallbackList();
}

TEST_F(TeacherManagerTest, ASelectedIndexOutsideTheListBecomesZero) {
  // With two teachers only 0 and 1 are valid, so 2 is the first index past the end. The teachers
  // themselves are still loaded; just the index is replaced.
  for (int32_t stored : {2, 5, -1, INT32_MIN}) {
    WriteFileBytes(UserFile(), PlainTeacherFile(stored, {"A", "B"}));
    m_manager.LoadTeacherFile();
    EXPECT_EQ(m_manager.GetSelectedIndex(), 0) << "stored " << stored;
    EXPECT_EQ(m_manager.GetSelectedTeacher(), m_manager.GetTeacher(0));
  }
}

TEST_F(TeacherManagerTest, TheFactoryFileIsCopiedToTheUserFile) {
  std::vector<uint8_t> factory = PlainTeacherFile(1, {"Shipped 1", "Shipped 2"});
  WriteFileBytes(FactoryFile(), factory);
  // Removes the folder the fixture made, so the copy succeeds only if the load creates it again.
  std::filesystem::remove_all(m_folder.Path("data")); // the Config folder is made
  m_manager.LoadTeacherFile();
  EXPECT_EQ(m_manager.GetTeacherNames(), (std::vector<std::string>{"Shipped 1", "Shipped 2"}));
  EXPECT_EQ(m_manager.GetSelectedIndex(), 1);
  // Comparing the bytes shows a true copy, including the stored selection.
  EXPECT_EQ(ReadFileBytes(UserFile()), factory);

  // The user file wins from now on.
  WriteFileBytes(FactoryFile(), PlainTeacherFile(0, {"Other"}));
  // Changing the factory file has no effect any more, because the user file now exists and is read
  // first.
  m_manager.LoadTeacherFile();
  EXPECT_EQ(m_manager.GetTeacherNames(), (std::vector<std::string>{"Shipped 1", "Shipped 2"}));
}

// Saves one teacher of each available type plus a plain one, loads the file into a second manager
// and saves again. Equal bytes show that loading loses nothing, even in data that no check here
// names.
TEST_F(TeacherManagerTest, AFileWithEveryTeacherTypeRoundTripsByteForByte) {
  // Every type this build has, each with settings away from the defaults.
  ByteBuilder expectedHead;
  std::vector<std::string> classes;
  for (int type = 0; type < kTeacherTypeCount; ++type) {
    std::unique_ptr<CTeacher> teacher = CreateTeacherOfType(type);
    if (!teacher)
      continue;
    teacher->m_name = "Type " + std::to_string(type);
    // The values depend on the type number, so mixed-up records would show: type 4 gets 6
    // repetitions, a learning rate of 4.5 and pattern select 4 % 3 = 1.
    teacher->m_patternReps = type + 2;
    teacher->m_learnRate = 0.5 + type;
    teacher->m_patternSelect = uint8_t(type % 3);
    teacher->m_renameWinners = true;
    // Has to come before the move below, which leaves the local pointer empty.
    classes.push_back(teacher->GetRuntimeClass()->m_className);
    m_manager.AppendTeacher(std::move(teacher));
  }
  // This local object is only the pattern for the byte comparison. The list gets an object of its
  // own with the same name and the same defaults.
  CTeacher plain; // the base class stores the common record alone
  plain.m_name = "Plain";
  m_manager.AppendTeacher(std::make_unique<CTeacher>());
  m_manager.GetTeacher(m_manager.GetTeacherCount() - 1)->m_name = "Plain";
  // The plain teacher is the last entry, so the selected index equals the number of typed
  // teachers, which is what the expected head contains.
  m_manager.SetSelectedIndex(int32_t(m_manager.GetTeacherCount()) - 1);
  ASSERT_TRUE(m_manager.SaveTeacherFile());
  std::vector<uint8_t> saved = ReadFileBytes(UserFile());

  // The file's head: the selected index and the count.
  ByteBuilder head;
  // With 11 available types the index would be 11 and the count 12.
  head.I32(int32_t(classes.size())).Count(unsigned(classes.size() + 1));
  ASSERT_GE(saved.size(), head.Size());
  EXPECT_TRUE(std::equal(head.Get().begin(), head.Get().end(), saved.begin()));
  // The plain teacher's object is the last thing in the file.
  std::vector<uint8_t> plainObject = StoreObject(plain);
  // The object has the same bytes alone and at the end of the file, because no earlier entry is of
  // the class CTeacher itself and its class entry is therefore written out in full in both cases.
  ASSERT_GE(saved.size(), plainObject.size());
  EXPECT_TRUE(std::equal(plainObject.begin(), plainObject.end(),
                         saved.end() - std::ptrdiff_t(plainObject.size())));

  CTeacherManager reloaded;
  reloaded.SetTeacherFilePaths(UserFile(), FactoryFile());
  reloaded.LoadTeacherFile();
  ASSERT_EQ(reloaded.GetTeacherCount(), classes.size() + 1);
  for (size_t i = 0; i < classes.size(); ++i)
    EXPECT_EQ(reloaded.GetTeacher(i)->GetRuntimeClass()->m_className, classes[i]);
  std::string copy = m_folder.Path("copy.kvt");
  // Written to another path, so the first file stays available for comparison.
  ASSERT_TRUE(reloaded.SaveTeacherFile(copy));
  EXPECT_EQ(ReadFileBytes(copy), saved);
}

// Fixes the start of the record that the classes share: the same fields in the same order as in
// PlainTeacherFile, whatever the class. Moving a field would make existing files unreadable.
TEST_F(TeacherManagerTest, EveryTeacherClassRecordStartsWithTheCommonRecord) {
  for (int type = 0; type < kTeacherTypeCount; ++type) {
    std::unique_ptr<CTeacher> teacher = CreateTeacherOfType(type);
    if (!teacher)
      continue;
    SCOPED_TRACE(GetTeacherTypes()[size_t(type)].className);
    teacher->m_name = "N";
    ByteBuilder expected;
    expected.NewClass(std::string(GetTeacherTypes()[size_t(type)].className), 8);
    expected.Str("N").I32(teacher->m_patternReps).I32(teacher->m_lessonReps);
    expected.F64(teacher->m_learnRate).F64(teacher->m_targetNetError);
    for (bool flag : {teacher->m_batch, teacher->m_reapplyPattern, teacher->m_useLesson,
                      teacher->m_weblinkRemoteControl, teacher->m_weblinkSync,
                      teacher->m_waitForWeblinkData})
      expected.U8(flag ? 1 : 0);
    // Pattern select is a number from a choice and not a flag, so it is written as it is, between
    // the two groups of flags.
    expected.U8(teacher->m_patternSelect);
    for (bool flag : {teacher->m_resetNetBeforeLesson, teacher->m_renameWinners,
                      teacher->m_onTheFlyNetError})
      expected.U8(flag ? 1 : 0);
    std::vector<uint8_t> stored = StoreObject(*teacher);
    // Only the beginning is compared, as a derived class may store data of its own after the
    // common record.
    ASSERT_GE(stored.size(), expected.Size());
    EXPECT_TRUE(std::equal(expected.Get().begin(), expected.Get().end(), stored.begin()));
  }
}

// The failure has to come in the middle of writing. The file's one teacher can be stored, and the
// unsavable one is appended behind it, so the save breaks off after valid data.
TEST_F(TeacherManagerTest, AFailedSaveLeavesTheOldFileAndSaysSo) {
  std::vector<uint8_t> old = PlainTeacherFile(0, {"Kept"});
  WriteFileBytes(UserFile(), old);
  m_manager.LoadTeacherFile();
  m_manager.AppendTeacher(std::make_unique<CUnsavableTeacher>());
  // The answer is queued beforehand because the message box appears inside the save call.
  m_user.QueueAnswer(IDOK);
  EXPECT_FALSE(m_manager.SaveTeacherFile());
  // The old file keeps its bytes, so a save must not write into it before the whole list has been
  // stored.
  EXPECT_EQ(ReadFileBytes(UserFile()), old);
  std::vector<CScriptedUiService::SShownBox> boxes = m_user.GetBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not save teacher file!");
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(m_manager.GetTeacherCount(), 2u) << "the list in memory is unchanged";
  // Counts the folder's entries: the teacher file itself is the only one allowed.
  size_t files = 0;
  for ([[maybe_unused]] const auto &entry :
       std::filesystem::directory_iterator(m_folder.Path("data/Config")))
    ++files;
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

// Unlike the user file's folder, which a load creates when it copies the factory file, the folder
// of an explicit target is not created.
TEST_F(TeacherManagerTest, SavingIntoAMissingPlaceFails) {
  // Gives the list its fallback teacher, so the save has something to store.
  m_manager.LoadTeacherFile();
  m_user.QueueAnswer(IDOK);
  EXPECT_FALSE(m_manager.SaveTeacherFile(m_folder.Path("no/such/folder/T.kvt")));
  EXPECT_EQ(m_user.GetBoxes().size(), 1u);
}

TEST_F(TeacherManagerTest, SelectTeacherPicksTheFirstOfEqualNames) {
  // The stored selection is the second X, at index 2. Selecting by name searches from the start
  // and therefore moves to index 0.
  WriteFileBytes(UserFile(), PlainTeacherFile(2, {"X", "Y", "X"}));
  // No load comes before this call: SelectTeacher reads the file itself.
  EXPECT_TRUE(m_manager.SelectTeacher("X"));
  EXPECT_EQ(m_manager.GetSelectedIndex(), 0);
  // The new selection is written to the file at once, while the teachers stay as they were.
  EXPECT_EQ(ReadFileBytes(UserFile()), PlainTeacherFile(0, {"X", "Y", "X"}));

  EXPECT_TRUE(m_manager.SelectTeacher("Y"));
  EXPECT_EQ(m_manager.GetSelectedIndex(), 1);
  // A failed search leaves the previous selection, Y at index 1, in place.
  EXPECT_FALSE(m_manager.SelectTeacher("x")) << "names compare case-sensitively";
  EXPECT_EQ(m_manager.GetSelectedIndex(), 1);
}

TEST_F(TeacherManagerTest, SelectTeacherDiscardsUnsavedChanges) {
  WriteFileBytes(UserFile(), PlainTeacherFile(0, {"A", "B"}));
  m_manager.LoadTeacherFile();
  // The new name exists in memory only. SelectTeacher reloads the file before it searches, so it
  // finds neither this name nor keeps the change.
  m_manager.GetTeacher(1)->m_name = "Renamed";
  EXPECT_FALSE(m_manager.SelectTeacher("Renamed"));
  EXPECT_EQ(m_manager.GetTeacherNames(), (std::vector<std::string>{"A", "B"}));
}

//===----------------------------------------------------------------------===//
// The dialog
//===----------------------------------------------------------------------===//

/// Ends the editor with OK, unchanged.
void PressOK(CTeacherEditor &editor) { EXPECT_TRUE(editor.OnOK()); }
/// Ends the editor with Cancel.
void PressCancel(CTeacherEditor &editor) { editor.OnCancel(); }

TEST_F(TeacherManagerTest, RefreshShowsTheListAndTheEnableRules) {
  WriteFileBytes(UserFile(), PlainTeacherFile(1, {"A", "B"}));
  // Opening the dialog also loads the teacher file, so no separate load is needed.
  m_manager.OnInitDialog();
  const CTeacherManager::SDialogState &state = m_manager.GetDialogState();
  EXPECT_EQ(state.names, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(state.listSelection, 1);
  EXPECT_TRUE(state.okEnabled);
  EXPECT_TRUE(state.editEnabled);
  EXPECT_TRUE(state.deleteEnabled);
  EXPECT_EQ(state.supervised, 1);
  EXPECT_EQ(state.multithreading, 1);
  EXPECT_EQ(state.lessonMT, 0);

  // Index 5 is outside the two entries, so the list shows no selection, and OK and Edit are
  // disabled for want of a teacher to act on.
  m_manager.OnListSelChange(5); // no entry there
  EXPECT_EQ(m_manager.GetDialogState().listSelection, -1);
  EXPECT_FALSE(m_manager.GetDialogState().okEnabled);
  EXPECT_FALSE(m_manager.GetDialogState().editEnabled);
}

// Starts with the last of three teachers selected, the case in which the old index would point
// past the shortened list.
TEST_F(TeacherManagerTest, DeleteAsksAndKeepsTheSelectionInsideTheList) {
  WriteFileBytes(UserFile(), PlainTeacherFile(2, {"A", "B", "C"}));
  m_manager.OnInitDialog();

  m_user.QueueAnswer(IDNO);
  EXPECT_FALSE(m_manager.OnDelete());
  EXPECT_EQ(m_manager.GetTeacherCount(), 3u);

  m_user.QueueAnswer(IDYES);
  EXPECT_TRUE(m_manager.OnDelete());
  EXPECT_EQ(m_manager.GetTeacherNames(), (std::vector<std::string>{"A", "B"}));
  // After C at index 2 is gone, only 0 and 1 remain, so the selection moves down to 1.
  EXPECT_EQ(m_manager.GetSelectedIndex(), 1) << "the new last entry";
  std::vector<CScriptedUiService::SShownBox> boxes = m_user.GetBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Delete currently selected teacher?");
  EXPECT_EQ(boxes[1].caption, "Teacher Manager");
  // The mask keeps the button bits alone, so the check does not depend on the icon.
  EXPECT_EQ(boxes[1].type & MB_TYPEMASK, MB_YESNO);

  // Deletes B and leaves a single teacher, at which point the dialog disables Delete.
  m_user.QueueAnswer(IDYES);
  EXPECT_TRUE(m_manager.OnDelete());
  EXPECT_FALSE(m_manager.GetDialogState().deleteEnabled);
  // No answer is queued here, since OnDelete has to refuse before it asks.
  EXPECT_FALSE(m_manager.OnDelete()) << "the last teacher stays, without a question";
  EXPECT_EQ(m_manager.GetTeacherCount(), 1u);
}

// OnNew appends a teacher and opens the editor on it; the callback plays the user. Cancel removes
// the teacher again but does not restore the old selection: it was 0 and ends at 1, the last
// entry.
TEST_F(TeacherManagerTest, NewThenCancelLeavesTheListWithItsLastTeacherSelected) {
  WriteFileBytes(UserFile(), PlainTeacherFile(0, {"A", "B"}));
  m_manager.OnInitDialog();
  EXPECT_FALSE(m_manager.OnNew(PressCancel));
  EXPECT_EQ(m_manager.GetTeacherNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(m_manager.GetSelectedIndex(), 1);

  EXPECT_TRUE(m_manager.OnNew(PressOK));
  EXPECT_EQ(m_manager.GetTeacherNames(), (std::vector<std::string>{"A", "B", "RPROP"}));
  EXPECT_EQ(m_manager.GetSelectedIndex(), 2);
}

// Inserting differs from OnNew on Cancel: the call returns false as well, yet the new teacher
// stays in the list.
TEST_F(TeacherManagerTest, InsertNewThenCancelKeepsTheNewTeacher) {
  WriteFileBytes(UserFile(), PlainTeacherFile(1, {"A", "B"}));
  m_manager.OnInitDialog();
  EXPECT_FALSE(m_manager.OnInsertNew(PressCancel));
  // The new teacher takes the selected position 1 and pushes B to 2, so the unchanged index now
  // means the new one.
  EXPECT_EQ(m_manager.GetTeacherNames(), (std::vector<std::string>{"A", "RPROP", "B"}));
  EXPECT_EQ(m_manager.GetTeacher(1)->GetRuntimeClass()->m_className, FallbackClassName());
  EXPECT_EQ(m_manager.GetSelectedIndex(), 1);

  m_manager.SetSelectedIndex(-1);
  m_manager.OnInsertNew(PressCancel);
  EXPECT_EQ(m_manager.GetTeacherCount(), 4u) << "a negative index appends";
}

// Covers the path on which the editor returns a replacement: the manager has to put it at the
// index of the old teacher, without changing the number of entries.
TEST_F(TeacherManagerTest, EditPutsATeacherOfAnotherTypeInPlace) {
  WriteFileBytes(UserFile(), PlainTeacherFile(1, {"A", "B", "C"}));
  m_manager.OnInitDialog();
  const int type = 0; // Std. BP

  EXPECT_TRUE(m_manager.OnEdit([type](CTeacherEditor &editor) {
    editor.OnTypeSelChange(type);
    // Set after the type change, which overwrites the name field with the new type's short name.
    editor.m_name = "Edited";
    EXPECT_TRUE(editor.OnOK());
  }));
  ASSERT_EQ(m_manager.GetTeacherCount(), 3u);
  EXPECT_EQ(m_manager.GetTeacher(1)->GetRuntimeClass()->m_className,
            GetTeacherTypes()[size_t(type)].className);
  EXPECT_EQ(m_manager.GetTeacher(1)->m_name, "Edited");
  // The dialog's list has to show the new name without a further refresh by the caller.
  EXPECT_EQ(m_manager.GetDialogState().names[1], "Edited");

  // A cancelled type change leaves the teacher as it was.
  CTeacher *before = m_manager.GetTeacher(0);
  // OnEdit works on the selected teacher, so the selection moves to A first.
  m_manager.OnListSelChange(0);
  EXPECT_FALSE(m_manager.OnEdit([type](CTeacherEditor &editor) {
    editor.OnTypeSelChange(type);
    editor.OnCancel();
  }));
  // The same pointer as before, so the original object stayed in the list and was not swapped for
  // an equal one.
  EXPECT_EQ(m_manager.GetTeacher(0), before);
  EXPECT_EQ(m_manager.GetTeacher(0)->m_name, "A");
}

TEST_F(TeacherManagerTest, ExportSavesWhereTheUserChose) {
  WriteFileBytes(UserFile(), PlainTeacherFile(0, {"A"}));
  m_manager.OnInitDialog();
  std::string target = m_folder.Path("export.kvt");
  m_user.QueueFile(target);
  EXPECT_TRUE(m_manager.OnExport());
  // The exported file has the same format as the user file, including the selected index.
  EXPECT_EQ(ReadFileBytes(target), PlainTeacherFile(0, {"A"}));
  std::vector<CScriptedUiService::SQuestion> questions = m_user.GetQuestions();
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].kind, CScriptedUiService::SQuestion::saveFile);
  EXPECT_EQ(questions[0].caption, "Export Teacher File");
  EXPECT_EQ(questions[0].initial, "Teachers.kvt");

  // An empty optional stands for a user who closes the file dialog without choosing; nothing is
  // exported and the call returns false.
  m_user.QueueFile(std::nullopt);
  EXPECT_FALSE(m_manager.OnExport());
}

TEST_F(TeacherManagerTest, OKSavesAndAsksTheNetToRandomise) {
  WriteFileBytes(UserFile(), PlainTeacherFile(0, {"A", "B"}));
  m_manager.OnInitDialog();
  m_manager.OnListSelChange(1);
  CNeuronNet net;
  // Cleared first, so that a request found afterwards can only come from OnOK.
  net.SetRandomizeRequest(false);
  m_manager.OnOK(&net);
  EXPECT_TRUE(net.IsRandomizeRequested());
  // The file started with index 0; the 1 in it now is the selection made in the dialog, which OnOK
  // has saved.
  EXPECT_EQ(ReadFileBytes(UserFile()), PlainTeacherFile(1, {"A", "B"}));
}

} // namespace
