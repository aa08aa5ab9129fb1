//===- TeachingDialogPorts.cpp - The teachers' dialogs as windows ---------===//

#include "app/training/TeachingDialogPorts.h"

#include "app/training/CascCorrExtPropertiesWindow.h"
#include "app/training/LMExtPropWindow.h"
#include "app/training/MomentumExtPropertiesDlg.h"
#include "app/training/RPropExtPropWindow.h"
#include "app/training/WTIAExtPropertiesWindow.h"

#include <QApplication>
#include <QWidget>

namespace {
/// The window a teacher's dialog opens over.
QWidget *DialogParent() {
  // A teacher's dialog usually opens from another modal dialog, so that one is preferred as
  // parent; the result is null when the application has no active window.
  if (QWidget *modal = QApplication::activeModalWidget())
    return modal;
  return QApplication::activeWindow();
}

/// Runs the window \p Window over the teacher's dialog model \p dialog.
template <class Window, class Model> bool RunWindow(Model &dialog) {
  Window window(dialog, DialogParent());
  return window.exec() == QDialog::Accepted;
}
} // namespace

// Each Set call installs this object and returns the port that was there before, which the member
// keeps for the destructor.
CTeachingDialogPorts::CTeachingDialogPorts()
    : m_rprop(SetRPropDialogPort(this)), m_momentum(SetMomentumDialogPort(this)),
      m_lm(SetLMDialogPort(this)), m_competitive(SetCompetitiveDialogPort(this)),
      m_cascCorr(SetCascCorrDialogPort(this)) {}

// Puts back the remembered ports without checking which ones are installed now, so nested
// instances must be destroyed in reverse order of their construction.
CTeachingDialogPorts::~CTeachingDialogPorts() {
  SetRPropDialogPort(m_rprop);
  SetMomentumDialogPort(m_momentum);
  SetLMDialogPort(m_lm);
  SetCompetitiveDialogPort(m_competitive);
  SetCascCorrDialogPort(m_cascCorr);
}

bool CTeachingDialogPorts::RunDialog(CRPropExtPropDlg &dialog) {
  return RunWindow<CRPropExtPropWindow>(dialog);
}

bool CTeachingDialogPorts::RunMomentumDialog(double &lastFactor, double &prevFactor) {
  // This dialog takes two plain numbers instead of a model, so RunWindow does not fit. The
  // caller's factors are written only after OK and keep their values on Cancel.
  CMomentumExtPropertiesDlg window(lastFactor, prevFactor, DialogParent());
  if (window.exec() != QDialog::Accepted)
    return false;
  lastFactor = window.GetLastFactor();
  prevFactor = window.GetPrevFactor();
  return true;
}

bool CTeachingDialogPorts::RunDialog(CLMExtPropDlg &dialog) {
  return RunWindow<CLMExtPropWindow>(dialog);
}

bool CTeachingDialogPorts::RunDialog(CWTIAExtPropertiesDlg &dialog) {
  return RunWindow<CWTIAExtPropertiesWindow>(dialog);
}

bool CTeachingDialogPorts::RunDialog(CCascCorrExtPropertiesDlg &dialog) {
  return RunWindow<CCascCorrExtPropertiesWindow>(dialog);
}
