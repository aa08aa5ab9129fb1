//===- LaunchExeDlg.h - "Launch Executable When Firing" ---------*- C++ -*-===//
//
// CLaunchExeDlg edits the program that the selected neurons open each time
// they fire, with its command-line argument. A mixed launch state opens the
// check box indeterminate; while it stays so, OK writes nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/LaunchSettings.h"

#include <QDialog>

#include <functional>
#include <string>

class CKelvanorDoc;
class QCheckBox;
class QLineEdit;
class QPushButton;

/// The dialog "Launch Executable When Firing".
class CLaunchExeDlg : public QDialog {
  Q_OBJECT

public:
  /// Shows \p settings; \p documentsFolder is where "Browse..." starts when
  /// no path is shown.
  CLaunchExeDlg(const SLaunchSettings &settings, std::string documentsFolder,
                QWidget *parent = nullptr);
  /// The settings as the controls hold them.
  SLaunchSettings Settings() const;

  QCheckBox *LaunchBox() const { return m_launch; }
  QLineEdit *PathField() const { return m_path; }
  QLineEdit *ArgumentField() const { return m_argument; }
  QPushButton *BrowseButton() const { return m_browse; }

  /// "Executable When Firing...": records the change over the selected
  /// neurons as "Change Executable On Fire"; OK writes and commits, Cancel
  /// drops it. \p dialogRunner runs the dialog (tests answer it); empty:
  /// exec(). Returns whether OK was pressed.
  static bool Run(CKelvanorDoc &doc, const std::string &documentsFolder, QWidget *parent,
                  const std::function<int(CLaunchExeDlg &)> &dialogRunner = {});

private:
  /// Enables path, argument and "Browse..." only while the box is on.
  void UpdateEnabling();
  void OnBrowse();

  std::string m_documentsFolder;
  QCheckBox *m_launch;
  QLineEdit *m_path;
  QLineEdit *m_argument;
  QPushButton *m_browse;
};
