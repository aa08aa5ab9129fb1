// Every training window laid out as a user sees it (offscreen): no label,
// button or box is cut off or lies outside its window, and no two of them
// overlap. With KV_GRAB_DIR set, each window is also saved there as a PNG.

#include "tests/app/AppTestSupport.h"
#include "app/training/CaptureBestNetDlg.h"
#include "app/training/CascCorrExtPropertiesWindow.h"
#include "app/training/ConfigureShotgunDlg.h"
#include "app/training/LMExtPropWindow.h"
#include "app/training/MomentumExtPropertiesDlg.h"
#include "app/training/MultiThreadingConfigDlg.h"
#include "app/training/NetErrorFunctionDlg.h"
#include "app/training/RPropExtPropWindow.h"
#include "app/training/ShotgunGaussDlg.h"
#include "app/training/TeacherEditorDlg.h"
#include "app/training/TeacherManagerDlg.h"
#include "app/training/WTIAExtPropertiesWindow.h"
#include "training/CompetitiveMomentumTeacher.h"
#include "training/RPropTeacher.h"
#include "training/StandardLMTeacher.h"
#include "training/TeacherEditor.h"
#include "training/TeacherTypes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds the training windows one after another from default or sample settings and passes each to
// CheckWindowLook with the name of its picture. Where a window works on a separate model or
// teacher, that object is declared first, so it is destroyed after the window that refers to it.
// The windows are independent of each other, except that they share the one test body. The teacher
// manager comes last because it needs a teacher file in the temporary folder.
TEST(TrainingWindowsLook, EveryWindowShowsItsControlsWhole) {
  CTempFolder folder;
  CMomentumExtPropertiesDlg momentum(0.5, 0.3);
  CheckWindowLook(&momentum, "154_momentum.png");
  CRPropExtPropDlg rpropModel{SRPropParams{}};
  CRPropExtPropWindow rprop(rpropModel);
  CheckWindowLook(&rprop, "192_rprop.png");
  CStandardLMTeacher lmTeacher;
  CLMExtPropDlg lmModel(lmTeacher);
  CLMExtPropWindow lm(lmModel);
  CheckWindowLook(&lm, "243_lm.png");
  CWTIAExtPropertiesDlg competitiveModel(SCompetitiveSettings{}, 1);
  CWTIAExtPropertiesWindow competitive(competitiveModel);
  CheckWindowLook(&competitive, "181_competitive.png");
  CCascCorrExtPropertiesDlg cascadeModel;
  CCascCorrExtPropertiesWindow cascade(cascadeModel);
  CheckWindowLook(&cascade, "189_cascade.png");
  CCaptureBestNetDlg capture(true);
  CheckWindowLook(&capture, "261_capture.png");
  CConfigureShotgunDlg shotgun{SShotgunSettings{}};
  CheckWindowLook(&shotgun, "232_shotgun.png");
  CShotgunGaussDlg gauss(false, 1.0, 0.0);
  CheckWindowLook(&gauss, "233_gauss.png");
  CMultiThreadingConfigDlg threads;
  CheckWindowLook(&threads, "242_multithreading.png");
  CNetErrorFunctionDlg netError;
  CheckWindowLook(&netError, "230_net_error.png");
  std::unique_ptr<CTeacher> teacher = CreateTeacherOfType(3);
  CTeacherEditor editorModel;
  // The editor model gets its teacher and is initialised before the window is built on it, the
  // same order as in the editor's own tests.
  editorModel.Begin(teacher.get());
  editorModel.OnInitDialog();
  CTeacherEditorDlg editor(editorModel);
  CheckWindowLook(&editor, "142_teacher_editor.png");
  CTeacherManager manager;
  manager.SetTeacherFilePaths(folder.Path() + "/u.kvt", folder.Path() + "/f.kvt");
  // One teacher of each type number, 0 to 10, fills the list with the different teacher names.
  for (int type = 0; type < 11; ++type)
    manager.AppendTeacher(CreateTeacherOfType(type));
  // The manager window shows the list held by the teacher file, so the teachers have to be saved
  // before it is opened.
  ASSERT_TRUE(manager.SaveTeacherFile());
  CTeacherManagerDlg managerWindow(manager, nullptr);
  CheckWindowLook(&managerWindow, "141_teacher_manager.png");
}

} // namespace
