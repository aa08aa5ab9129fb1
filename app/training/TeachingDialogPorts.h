//===- TeachingDialogPorts.h - The teachers' dialogs as windows --*- C++ -*-===//
//
// The teachers edit their own parameters through ports (RPROP, momentum,
// Levenberg-Marquardt, competitive, cascade correlation) so that training
// runs without windows. CTeachingDialogPorts answers all five with the
// program's dialogs, shown modally over the active window. The program
// installs one for its lifetime.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "training/BackPropTeacher.h"
#include "training/CascadeCorrelationTeacher.h"
#include "training/CompetitiveMomentumTeacher.h"
#include "training/RPropTeacher.h"
#include "training/StandardLMTeacher.h"

/// The five teacher dialog ports on Qt windows.
class CTeachingDialogPorts final : public IRPropDialogPort,
                                   public IMomentumDialogPort,
                                   public ILMDialogPort,
                                   public ICompetitiveDialogPort,
                                   public ICascCorrDialogPort {
public:
  /// Installs the five ports (remembering the ones before).
  CTeachingDialogPorts();
  /// Puts the ports before back.
  ~CTeachingDialogPorts() override;
  CTeachingDialogPorts(const CTeachingDialogPorts &) = delete;
  CTeachingDialogPorts &operator=(const CTeachingDialogPorts &) = delete;

  bool RunDialog(CRPropExtPropDlg &dialog) override;
  bool RunMomentumDialog(double &lastFactor, double &prevFactor) override;
  bool RunDialog(CLMExtPropDlg &dialog) override;
  bool RunDialog(CWTIAExtPropertiesDlg &dialog) override;
  bool RunDialog(CCascCorrExtPropertiesDlg &dialog) override;

private:
  IRPropDialogPort *m_rprop;
  IMomentumDialogPort *m_momentum;
  ILMDialogPort *m_lm;
  ICompetitiveDialogPort *m_competitive;
  ICascCorrDialogPort *m_cascCorr;
};
