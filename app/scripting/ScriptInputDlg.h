//===- ScriptInputDlg.h - The input dialogs of UserInput --------*- C++ -*-===//
//
// The three dialogs through which a script asks the user for a value
// (the script command UserInput): a floating point value, an integer or a
// string, each under an explanation the script gives. OK on a text that is
// not a number of the dialog's type shows the standard message and keeps the
// dialog open; the value changes only on an accepted OK.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/widgets/SingleValueDlg.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QLineEdit;

/// "Script User Input Request (floating point)".
class CScriptInputDoubleDlg : public CSingleValueDlg {
public:
  CScriptInputDoubleDlg(const std::string &explanation, double value, QWidget *parent);
};

/// "Script User Input Request (Integer)": a 32-bit signed integer.
class CScriptInputIntDlg : public CSingleValueDlg {
public:
  CScriptInputIntDlg(const std::string &explanation, int32_t value, QWidget *parent);
  int32_t GetIntValue() const { return int32_t(GetValue()); }
};

/// "Script User Input Request (String)".
class CScriptInputStringDlg : public QDialog {
public:
  CScriptInputStringDlg(const std::string &explanation, const std::string &value, QWidget *parent);
  /// The text shown at opening, or the one taken by OK.
  const std::string &GetValue() const { return m_value; }

  void accept() override;

private:
  std::string m_value;
  QLineEdit *m_edit;
};
