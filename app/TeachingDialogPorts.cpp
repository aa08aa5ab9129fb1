//===- TeachingDialogPorts.cpp - The teachers' dialogs as windows ---------===//

#include "app/TeachingDialogPorts.h"

#include "app/CascCorrExtPropertiesWindow.h"
#include "app/LMExtPropWindow.h"
#include "app/MomentumExtPropertiesDlg.h"
#include "app/RPropExtPropWindow.h"
#include "app/WTIAExtPropertiesWindow.h"

#include <QApplication>
#include <QWidget>

namespace {
/// The window a teacher's dialog opens over.
QWidget *DialogParent() {
  // A modal dialog comes first because a teacher's dialog can be opened from another one and must
  // lie over it. With no active window either, the result is null and the dialog opens without a
  // parent.
  if (QWidget *modal = QApplication::activeModalWidget())
    return modal;
  return QApplication::activeWindow();
}
} // namespace

// Each Set call installs this object and hands back the port that was there before, which is kept
// for the destructor.
CTeachingDialogPorts::CTeachingDialogPorts()
    : m_rprop(SetRPropDialogPort(this)), m_momentum(SetMomentumDialogPort(this)),
      m_lm(SetLMDialogPort(this)), m_competitive(SetCompetitiveDialogPort(this)),
      m_cascCorr(SetCascCorrDialogPort(this)) {}

// Puts the earlier ports back. If several of these objects overlap, they must be destroyed in
// reverse order of creation, or a port already gone would be installed again.
CTeachingDialogPorts::~CTeachingDialogPorts() {
  SetRPropDialogPort(m_rprop);
  SetMomentumDialogPort(m_momentum);
  SetLMDialogPort(m_lm);
  SetCompetitiveDialogPort(m_competitive);
  SetCascCorrDialogPort(m_cascCorr);
}

bool CTeachingDialogPorts::RunDialog(CRPropExtPropDlg &dialog) {
  // The window gets the model itself and writes to it on OK, so only the outcome has to be
  // returned.
  CRPropExtPropWindow window(dialog, DialogParent());
  return window.exec() == QDialog::Accepted;
}

bool CTeachingDialogPorts::RunMomentumDialog(double &lastFactor, double &prevFactor) {
  CMomentumExtPropertiesDlg window(lastFactor, prevFactor, DialogParent());
  // The factors are copied out by hand here, after acceptance only, so the caller's variables keep
  // their values on Cancel.
  if (window.exec() != QDialog::Accepted)
    return false;
  lastFactor = window.GetLastFactor();
  prevFactor = window.GetPrevFactor();
  return true;
}

bool CTeachingDialogPorts::RunDialog(CLMExtPropDlg &dialog) {
  CLMExtPropWindow window(dialog, DialogParent());
  return window.exec() == QDialog::Accepted;
}

bool CTeachingDialogPorts::RunDialog(CWTIAExtPropertiesDlg &dialog) {
  CWTIAExtPropertiesWindow window(dialog, DialogParent());
  return window.exec() == QDialog::Accepted;
}

bool CTeachingDialogPorts::RunDialog(CCascCorrExtPropertiesDlg &dialog) {
  CCascCorrExtPropertiesWindow window(dialog, DialogParent());
  return window.exec() == QDialog::Accepted;
}
