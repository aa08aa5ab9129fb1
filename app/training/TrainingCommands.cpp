//===- TrainingCommands.cpp - The menu commands of the training windows ---===//

#include "app/training/TrainingCommands.h"

#include "app/training/CaptureBestNetDlg.h"
#include "app/training/ConfigureShotgunDlg.h"
#include "app/training/MultiThreadingConfigDlg.h"
#include "app/training/NetErrorFunctionDlg.h"
#include "app/training/TeacherManagerDlg.h"
#include "document/KelvanorDoc.h"

// Runs each training dialog modally from a local object and returns true only when it was
// accepted. The teacher manager and the error function leave the applying to their dialogs,
// multithreading also reacts to a signal while its dialog is open, and the last two commands copy
// the values out after OK.
bool RunTeacherManagerCommand(CKelvanorDoc &doc, QWidget *parent) {
  CTeacherManagerDlg dialog(doc.TeacherManager(), &doc.Net(), parent);
  return dialog.exec() == QDialog::Accepted;
}

bool RunNetErrorFunctionCommand(QWidget *parent) {
  CNetErrorFunctionDlg dialog(parent);
  return dialog.exec() == QDialog::Accepted;
}

bool RunMultiThreadingCommand(CKelvanorDoc *doc, QWidget *parent) {
  CMultiThreadingConfigDlg dialog(parent);
  // Applied can arrive while exec is still running, so the net is updated without closing the
  // dialog. The connection ends with the local dialog, and a null or busy document is skipped.
  QObject::connect(&dialog, &CMultiThreadingConfigDlg::Applied, [doc] {
    if (doc && doc->IsIdle())
      doc->Net().UpdateLayerThreadCounts();
  });
  return dialog.exec() == QDialog::Accepted;
}

bool RunCaptureBestNetCommand(bool &capture, CKelvanorDoc *doc, QWidget *parent) {
  CCaptureBestNetDlg dialog(capture, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  capture = dialog.GetCapture();
  if (doc)
    doc->SetCaptureBestNet(capture);
  return true;
}

bool RunConfigureShotgunCommand(QWidget *parent) {
  CConfigureShotgunDlg dialog(g_shotgunSettings, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  // The shared settings are replaced as a whole, and only after OK.
  g_shotgunSettings = dialog.GetSettings();
  return true;
}
