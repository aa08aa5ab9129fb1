//===- CfgSleepModeSuppressionDlg.h - The standby suppression dialog -*- C++ -*-===//
//
// CCfgSleepModeSuppressionDlg sets, for think runs, teach runs and scripts,
// which standby suppression the program asks for while they run.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>

class QButtonGroup;

/// The dialog "Configure Standby Mode Suppression".
class CCfgSleepModeSuppressionDlg : public QDialog {
  Q_OBJECT

public:
  /// \p modes: the modes (0..2) of think, teach and script.
  explicit CCfgSleepModeSuppressionDlg(const std::array<int32_t, 3> &modes,
                                       QWidget *parent = nullptr);
  /// The modes as chosen.
  std::array<int32_t, 3> GetModes() const;

private:
  std::array<QButtonGroup *, 3> m_groups{};
};
