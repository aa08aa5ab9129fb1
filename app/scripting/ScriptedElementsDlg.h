//===- ScriptedElementsDlg.h - The scripted elements settings dialog -*- C++ -*-===//
//
// CScriptedElementsDlg ("Scripted Elements Settings", the command "Scripted
// Elements...") lets the user switch the scripted elements on or off and
// choose their script file. The file button and the path are enabled only
// while "Enable Scripted Elements" is ticked; the path changes only through
// the file chooser. OK takes the path, compiles when the box is ticked and
// takes the switch (ApplyScriptedElementsSettings); it stays open after a
// failed compilation (the trace window tells why) and while a think or teach
// run is active (nothing is taken then). Cancel changes nothing.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <string>

class CScriptedElements;
class QCheckBox;
class QLabel;
class QPushButton;

/// The dialog "Scripted Elements Settings".
class CScriptedElementsDlg : public QDialog {
public:
  /// The box text of a failed compilation.
  static constexpr const char *kCompileFailedText =
      "Unable to compile scripted elements file.\r\nSee Script Trace window for details.";

  /// Edits \p elements; \p scriptFolder: where the chooser starts while no
  /// path is set.
  CScriptedElementsDlg(CScriptedElements &elements, const std::string &scriptFolder,
                       QWidget *parent = nullptr);

  /// The path shown (the one OK takes).
  const std::string &GetShownPath() const { return m_shownPath; }

  /// "Enable Scripted Elements" clicked: the file button and the path
  /// follow it.
  void OnEnableClicked();
  /// "Select Scripted Elements File...": the open-file chooser ("Execute
  /// Script"); a chosen file becomes the path shown.
  void OnSelectFile();

  void accept() override;

private:
  CScriptedElements &m_elements;
  std::string m_scriptFolder;
  std::string m_shownPath;
  QCheckBox *m_enable;
  QPushButton *m_select;
  QLabel *m_pathLabel;
};
