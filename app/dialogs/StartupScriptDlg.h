//===- StartupScriptDlg.h - The start-up script settings dialog -*- C++ -*-===//
//
// CStartupScriptDlg lets the user choose the script that runs after
// start-up and switch it on or off. The browse button and the path are
// enabled only while "Use Startup Script" is ticked; the path changes only
// through the file chooser.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;
class QLabel;
class QPushButton;

/// The dialog "Startup Script Execution Settings".
class CStartupScriptDlg : public QDialog {
public:
  /// \p scriptFolder: where the chooser starts while no path is set.
  explicit CStartupScriptDlg(const std::string &scriptFolder, QWidget *parent = nullptr);

  /// Shows the path and the use flag.
  void SetSettings(const std::string &path, bool use);
  /// The values shown at opening, or those taken by OK.
  const std::string &GetPath() const { return m_path; }
  bool GetUse() const { return m_use; }

  /// "Use Startup Script" clicked: enables or disables the browse button
  /// and the path.
  void OnUseStartupScript();
  /// "Select Startup Script File...": the open-file chooser; a chosen file
  /// becomes the path shown, Cancel changes nothing.
  void OnBrowse();

  void accept() override;

private:
  std::string m_scriptFolder;
  std::string m_path;
  bool m_use = false;
  std::string m_shownPath;
  QCheckBox *m_useBox;
  QPushButton *m_browse;
  QLabel *m_pathLabel;
};
