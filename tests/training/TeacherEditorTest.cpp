//===- TeacherEditorTest.cpp - Teacher types and the "Edit Teacher" dialog -===//

#include "training/TeacherEditor.h"

#include "training/Teacher.h"
#include "training/TeacherTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

//===----------------------------------------------------------------------===//
// Type table
//===----------------------------------------------------------------------===//

TEST(TeacherTypes, DisplayNamesByTypeNumber) {
  // The position in this list is the type number, so a swapped pair of rows fails here although no
  // name is lost. The loop below indexes the vector unchecked, so it needs at least
  // kTeacherTypeCount entries.
  const std::vector<std::string> expected = {
      "Std. BP (No loopback support)",
      "BP (Full loopback support)",
      "Std. BP with Momentum (No loopback support)",
      "BP with Momentum (Full loopback support)",
      "Competitive with Momentum (Full loopback support)",
      "Cascade Correlation BP (Full loopback support)",
      "Cascade Correlation RPROP (Full loopback support)",
      "RPROP (Full loopback support)",
      "Trial and Error (Full loopback support)",
      "Std. Levenberg-Marquardt (Single Precision)",
      "Std. Levenberg-Marquardt (Double Precision)"};
  for (int type = 0; type < kTeacherTypeCount; ++type)
    EXPECT_EQ(CTeacher::GetTypeDisplayName(type), expected[size_t(type)]);
  // -1 and 11 lie directly outside the valid range 0 to 10. Such numbers give a fixed text instead
  // of an access past the table.
  for (int type : {-1, 11, 1000})
    EXPECT_EQ(CTeacher::GetTypeDisplayName(type), "Unknown Teacher Type!");
  EXPECT_EQ(GetTeacherShortName(7), "RPROP");
  EXPECT_EQ(GetTeacherShortName(9), "Std. LM-SP");
  // Out of range, the short name is empty, whereas the display name is a readable placeholder.
  EXPECT_EQ(GetTeacherShortName(11), "");
  EXPECT_EQ(CreateTeacherOfType(11), nullptr);
  EXPECT_EQ(CreateTeacherOfType(-1), nullptr);
}

/// Every class of the table that this build has agrees with its row: its
/// run-time class name, its long name, its default name and its schema.
TEST(TeacherTypes, EveryAvailableClassMatchesItsRow) {
  for (int type = 0; type < kTeacherTypeCount; ++type) {
    // A null result for a number inside the table means that this build lacks the class, so the
    // row is skipped rather than failed.
    std::unique_ptr<CTeacher> teacher = CreateTeacherOfType(type);
    if (!teacher)
      continue;
    const STeacherType &row = GetTeacherTypes()[size_t(type)];
    SCOPED_TRACE(std::string(row.className));
    const CRuntimeClass *cls = teacher->GetRuntimeClass();
    EXPECT_EQ(cls->m_className, row.className);
    EXPECT_EQ(cls->GetSchemaNumber(), 8u);
    EXPECT_TRUE(cls->IsVersionable());
    // The lookup by name has to return the very same class record, as pointers are compared here,
    // not contents.
    EXPECT_EQ(CRuntimeClass::FromName(row.className), cls);
    EXPECT_EQ(teacher->GetTypeName(), row.displayName);
    EXPECT_EQ(teacher->m_name, row.shortName);
    // The way back, from object to type number, has to end at the row the object was made from.
    EXPECT_EQ(FindTeacherType(*teacher), type);
  }
  // The base class has no row of its own, hence -1 and not the number of some derived type.
  CTeacher plain;
  EXPECT_EQ(FindTeacherType(plain), -1);
}

//===----------------------------------------------------------------------===//
// Editor
//===----------------------------------------------------------------------===//

/// Two teacher types of different classes.
constexpr int kFirstType = 0;  // Std. BP
// Both types must exist in the build, because the tests below use the created teachers without a
// null check.
constexpr int kSecondType = 7; // RPROP

// Covers the way from teacher to dialog: Begin names the teacher, and OnInitDialog then fills the
// fields. Flags appear as 0 or 1, and batch is shown inverted, so m_batch true becomes m_online 0.
TEST(TeacherEditor, OpensWithTheTeachersValues) {
  CTeacher teacher;
  teacher.m_name = "T";
  teacher.m_learnRate = 0.3;
  teacher.m_batch = true;
  teacher.m_useLesson = false;
  teacher.m_patternSelect = RAND_SELECT;
  teacher.m_onTheFlyNetError = true;
  CTeacherEditor editor;
  editor.Begin(&teacher);
  editor.OnInitDialog();
  EXPECT_EQ(editor.m_name, "T");
  EXPECT_EQ(editor.m_learnRate, 0.3);
  EXPECT_EQ(editor.m_online, 0);
  EXPECT_EQ(editor.m_patternSelect, 1);
  EXPECT_EQ(editor.m_supervised, 1);
  EXPECT_EQ(editor.m_onTheFlyNetError, 1);
  EXPECT_EQ(editor.GetTypeList().size(), 11u);
  // A teacher without a row gets the index one past the list: with 11 entries, numbered 0 to 10,
  // that is 11. FindTeacherType reports the same case as -1.
  EXPECT_EQ(editor.m_typeIndex, 11) << "\"undefined\" is no type of the list";
  // Use lesson off: the lesson options are disabled.
  EXPECT_FALSE(editor.m_targetEnabled);
  EXPECT_FALSE(editor.m_patternSelectEnabled);
  EXPECT_FALSE(editor.m_resetEnabled);
  // Setting the field stands for the click on the box; the handler is called afterwards to bring
  // the enable flags in line with it.
  editor.m_useLesson = 1;
  editor.OnUseLessonClicked();
  EXPECT_TRUE(editor.m_targetEnabled);
  EXPECT_TRUE(editor.m_patternSelectEnabled);
  EXPECT_TRUE(editor.m_reapplyEnabled);
  EXPECT_TRUE(editor.m_resetEnabled);
}

/// A field value that keeps the dialog open.
struct SBadValue {
  // The label that OnOK is expected to hand back through its string argument.
  const char *field;
  // A plain function pointer is enough, as the lambdas below capture nothing.
  void (*set)(CTeacherEditor &);
};

class TeacherEditorCheck : public testing::TestWithParam<SBadValue> {};

// Each case spoils one field after OnInitDialog has filled in valid values, so the reported label
// can only belong to that field.
TEST_P(TeacherEditorCheck, KeepsTheDialogOpenAndTheTeacherUnchanged) {
  CTeacher teacher;
  CTeacherEditor editor;
  editor.Begin(&teacher);
  editor.OnInitDialog();
  // This change is valid by itself. That the teacher still has its default name at the end shows
  // that a refused OnOK does not write the good fields either.
  editor.m_name = "Changed";
  GetParam().set(editor);
  std::string failed;
  EXPECT_FALSE(editor.OnOK(&failed));
  EXPECT_EQ(failed, GetParam().field);
  EXPECT_EQ(editor.GetResult(), CTeacherEditor::kOpen);
  EXPECT_EQ(teacher.m_name, "Teacher");
}

// The values sit at or beyond the edges: 100000.5 is just above the allowed learning rate of
// 100000, 0 is one below the smallest repetition count, and 2147483648 is one more than a signed
// 32-bit integer holds.
INSTANTIATE_TEST_SUITE_P(
    Fields, TeacherEditorCheck,
    testing::Values(SBadValue{"Learning Rate:", [](CTeacherEditor &e) { e.m_learnRate = 100000.5; }},
                    SBadValue{"Learning Rate:", [](CTeacherEditor &e) { e.m_learnRate = -0.1; }},
                    SBadValue{"Repetitions per Pattern:",
                              [](CTeacherEditor &e) { e.m_patternReps = 0; }},
                    SBadValue{"Repetitions per Lesson:",
                              [](CTeacherEditor &e) { e.m_lessonReps = 0; }},
                    SBadValue{"Repetitions per Lesson:",
                              [](CTeacherEditor &e) { e.m_lessonReps = 2147483648LL; }},
                    SBadValue{"Target Net Error (for Auto Teacher):",
                              [](CTeacherEditor &e) { e.m_targetNetError = 1.5e9; }}));

// The opposite way, from dialog to teacher. Without a type change the handed-in object itself is
// modified, so there is no replacement to take.
TEST(TeacherEditor, OKWritesTheValuesIntoTheTeacher) {
  CTeacher teacher;
  CTeacherEditor editor;
  editor.Begin(&teacher);
  editor.OnInitDialog();
  editor.m_learnRate = 100000.0; // the limit itself is allowed
  // The largest signed 32-bit value has to pass the check and arrive unchanged.
  editor.m_patternReps = 2147483647;
  editor.m_lessonReps = 3;
  editor.m_name = "New name";
  // Online off has to arrive as batch on, the same inversion as when the dialog opens.
  editor.m_online = 0;
  editor.m_patternSelect = RAND_ORDER;
  editor.m_resetNetBeforeLesson = 1;
  editor.m_onTheFlyNetError = 1;
  ASSERT_TRUE(editor.OnOK());
  EXPECT_EQ(editor.GetResult(), CTeacherEditor::kOK);
  EXPECT_EQ(teacher.m_learnRate, 100000.0);
  EXPECT_EQ(teacher.m_patternReps, 2147483647);
  EXPECT_EQ(teacher.m_lessonReps, 3);
  EXPECT_EQ(teacher.m_name, "New name");
  EXPECT_TRUE(teacher.m_batch);
  EXPECT_EQ(teacher.m_patternSelect, RAND_ORDER);
  EXPECT_TRUE(teacher.m_resetNetBeforeLesson);
  EXPECT_TRUE(teacher.m_onTheFlyNetError);
  EXPECT_EQ(editor.TakeReplacement(), nullptr);
}

// The caller keeps owning the handed-in teacher throughout. A type change makes a second teacher,
// which Cancel drops and which OK leaves for the caller to fetch with TakeReplacement.
TEST(TeacherEditor, TypeChangeOwnershipOnCancelAndOnOK) {
  const int first = kFirstType, second = kSecondType;
  std::unique_ptr<CTeacher> handedIn = CreateTeacherOfType(first);
  handedIn->m_name = "Mine";
  CTeacherEditor editor;

  // Cancel: the new teacher goes, the handed-in one is the edited one again.
  editor.Begin(handedIn.get());
  editor.OnInitDialog();
  EXPECT_EQ(editor.m_typeIndex, first);
  editor.m_resetNetBeforeLesson = 1;
  editor.OnTypeSelChange(second);
  // An ASSERT, because the checks after it make sense only if a second object exists.
  ASSERT_NE(editor.GetEditedTeacher(), handedIn.get());
  EXPECT_EQ(FindTeacherType(*editor.GetEditedTeacher()), second);
  EXPECT_EQ(editor.m_name, GetTeacherShortName(second)) << "the new type's short name";
  EXPECT_EQ(editor.m_resetNetBeforeLesson, 1) << "the reset box keeps its state";
  editor.OnCancel();
  EXPECT_EQ(editor.GetEditedTeacher(), handedIn.get());
  EXPECT_EQ(editor.GetResult(), CTeacherEditor::kCancel);
  EXPECT_EQ(editor.TakeReplacement(), nullptr);
  // The name typed over by the type change belonged to the new teacher and the dialog field, not
  // to this one.
  EXPECT_EQ(handedIn->m_name, "Mine");

  // Back to the first type: a new object of that class, which replaces the
  // handed-in teacher on OK.
  editor.Begin(handedIn.get());
  editor.OnInitDialog();
  // The detour is needed, since choosing the class that is already being edited creates nothing.
  editor.OnTypeSelChange(second);
  editor.OnTypeSelChange(first);
  // The raw pointer is kept to prove later that TakeReplacement hands over this object and not a
  // copy.
  CTeacher *edited = editor.GetEditedTeacher();
  ASSERT_NE(edited, handedIn.get());
  EXPECT_EQ(FindTeacherType(*edited), first);
  ASSERT_TRUE(editor.OnOK());
  std::unique_ptr<CTeacher> replacement = editor.TakeReplacement();
  EXPECT_EQ(replacement.get(), edited);
  EXPECT_EQ(replacement->m_name, GetTeacherShortName(first));
  // Once the replacement is taken, the editor points at the handed-in teacher again and no longer
  // at an object it has given away.
  EXPECT_EQ(editor.GetEditedTeacher(), handedIn.get());
}

// A refusal returns false and leaves the edited teacher in place. Type 0 is refused because the
// teacher already has that class, 11 and -1 because they have no row.
TEST(TeacherEditor, SetTeacherTypeRefusesTheSameClassAndUnknownTypes) {
  const int first = kFirstType;
  std::unique_ptr<CTeacher> teacher = CreateTeacherOfType(first);
  CTeacherEditor editor;
  editor.Begin(teacher.get());
  EXPECT_FALSE(editor.SetTeacherType(first));
  EXPECT_FALSE(editor.SetTeacherType(11));
  EXPECT_FALSE(editor.SetTeacherType(-1));
  EXPECT_EQ(editor.GetEditedTeacher(), teacher.get());
}

} // namespace
