//===- AutoNamingDlg.h - The neuron auto naming dialog ----------*- C++ -*-===//
//
// CAutoNamingDlg asks for the prefix and the first number of the names that
// "Neuron Auto Naming..." gives the selected neurons. It always opens with
// an empty prefix and the start value 1.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLineEdit;

/// The dialog "Auto Naming Selected Neurons...".
class CAutoNamingDlg : public QDialog {
public:
  explicit CAutoNamingDlg(QWidget *parent = nullptr);

  /// The prefix and start value taken by OK ("" and 1 before).
  const std::string &GetPrefix() const { return m_prefix; }
  int32_t GetStartValue() const { return m_start; }

  /// Takes both fields; a start value that is not an integer gets the
  /// message and the dialog stays open.
  void accept() override;

private:
  std::string m_prefix;
  int32_t m_start = 1;
  QLineEdit *m_prefixEdit;
  QLineEdit *m_startEdit;
};
