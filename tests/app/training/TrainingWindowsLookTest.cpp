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

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

/// The controls whose text must be seen whole.
std::vector<QWidget *> TextControls(QWidget *window) {
  std::vector<QWidget *> controls;
  for (QWidget *child : window->findChildren<QWidget *>()) {
    if (!child->isVisibleTo(window))
      continue;
    auto *label = qobject_cast<QLabel *>(child);
    if ((label && !label->wordWrap() && !label->text().isEmpty()) ||
        qobject_cast<QAbstractButton *>(child) || qobject_cast<QLineEdit *>(child) ||
        qobject_cast<QComboBox *>(child))
      controls.push_back(child);
  }
  return controls;
}

/// Shows \p window, checks its controls and saves it when asked to.
void CheckLook(QWidget *window, const char *file) {
  SCOPED_TRACE(file);
  window->show();
  QApplication::processEvents();
  const QRect inside = window->rect();
  const std::vector<QWidget *> controls = TextControls(window);
  std::vector<QRect> areas;
  for (QWidget *control : controls) {
    const QRect area(control->mapTo(window, QPoint(0, 0)), control->size());
    const QString text = control->property("text").toString();
    EXPECT_TRUE(inside.contains(area)) << text.toStdString() << " lies outside the window";
    if (!qobject_cast<QLineEdit *>(control)) {
      EXPECT_GE(control->width(), control->minimumSizeHint().width())
          << text.toStdString() << " is cut off";
    }
    for (size_t i = 0; i < areas.size(); ++i)
      EXPECT_FALSE(areas[i].intersects(area))
          << text.toStdString() << " overlaps "
          << controls[i]->property("text").toString().toStdString();
    areas.push_back(area);
  }
  if (const char *folder = std::getenv("KV_GRAB_DIR")) {
    EXPECT_TRUE(window->grab().save(QString::fromUtf8(folder) + "/" + file));
  }
}

TEST(TrainingWindowsLook, EveryWindowShowsItsControlsWhole) {
  CTempFolder folder;
  CMomentumExtPropertiesDlg momentum(0.5, 0.3);
  CheckLook(&momentum, "154_momentum.png");
  CRPropExtPropDlg rpropModel{SRPropParams{}};
  CRPropExtPropWindow rprop(rpropModel);
  CheckLook(&rprop, "192_rprop.png");
  CStandardLMTeacher lmTeacher;
  CLMExtPropDlg lmModel(lmTeacher);
  CLMExtPropWindow lm(lmModel);
  CheckLook(&lm, "243_lm.png");
  CWTIAExtPropertiesDlg competitiveModel(SCompetitiveSettings{}, 1);
  CWTIAExtPropertiesWindow competitive(competitiveModel);
  CheckLook(&competitive, "181_competitive.png");
  CCascCorrExtPropertiesDlg cascadeModel;
  CCascCorrExtPropertiesWindow cascade(cascadeModel);
  CheckLook(&cascade, "189_cascade.png");
  CCaptureBestNetDlg capture(true);
  CheckLook(&capture, "261_capture.png");
  CConfigureShotgunDlg shotgun{SShotgunSettings{}};
  CheckLook(&shotgun, "232_shotgun.png");
  CShotgunGaussDlg gauss(false, 1.0, 0.0);
  CheckLook(&gauss, "233_gauss.png");
  CMultiThreadingConfigDlg threads;
  CheckLook(&threads, "242_multithreading.png");
  CNetErrorFunctionDlg netError;
  CheckLook(&netError, "230_net_error.png");
  std::unique_ptr<CTeacher> teacher = CreateTeacherOfType(3);
  CTeacherEditor editorModel;
  editorModel.Begin(teacher.get());
  editorModel.OnInitDialog();
  CTeacherEditorDlg editor(editorModel);
  CheckLook(&editor, "142_teacher_editor.png");
  CTeacherManager manager;
  manager.SetTeacherFilePaths(folder.Path() + "/u.kvt", folder.Path() + "/f.kvt");
  for (int type = 0; type < 11; ++type)
    manager.AppendTeacher(CreateTeacherOfType(type));
  ASSERT_TRUE(manager.SaveTeacherFile());
  CTeacherManagerDlg managerWindow(manager, nullptr);
  CheckLook(&managerWindow, "141_teacher_manager.png");
}

} // namespace
