//===- MultiThreadingConfigDlg.h - The multithreading settings dialog -*- C++ -*-===//
//
// CMultiThreadingConfigDlg ("Edit Multi Threading Configuration") edits the
// process-wide multithreading settings: the two switches and the four layer
// rules. "Apply" and "OK" put the dialog's values in force at once (the
// checks and enable rules are CMultiThreadingConfig's); "Cancel" after an
// Apply keeps what was applied, without one it changes nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/MultiThreadingConfig.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

/// The dialog "Edit Multi Threading Configuration".
class CMultiThreadingConfigDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows the settings in force; "Apply" starts disabled.
  explicit CMultiThreadingConfigDlg(QWidget *parent = nullptr);

  /// Reads the controls; when they pass, applies them and closes.
  void accept() override;

  /// "Apply": reads the controls; when they pass, puts them in force.
  /// \returns whether they were applied.
  bool OnApply();
  /// "Set to Defaults": shows the default record (nothing applied).
  void OnSetToDefaults();
  /// Shows the settings in force again (a script changed them); "Apply"
  /// disabled.
  void ShowSettingsInForce();

Q_SIGNALS:
  /// The dialog's values were put in force (Apply or OK).
  void Applied();

private:
  /// Shows \p config (step "showing a record").
  void Show(const CMultiThreadingConfig &config);
  /// Reads the controls into \p config; false (message shown) on a refusal.
  bool Read(CMultiThreadingConfig &config) const;
  /// A click on "Enable Multi Threading".
  void OnEnableClicked();
  /// A change of the lesson-based box or of an edit.
  void OnChanged();
  /// Enables the rule controls with \p enabled.
  void EnableRules(bool enabled);

  QCheckBox *m_enabled;
  QCheckBox *m_lessonBased;
  std::array<QLineEdit *, 4> m_edits{};
  QPushButton *m_defaults;
  QPushButton *m_apply;
  bool m_showing = false;
};

/// Shows the settings in force in every open multithreading settings dialog.
void RefreshMultiThreadingConfigDialogs();
