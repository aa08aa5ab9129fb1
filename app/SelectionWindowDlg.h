//===- SelectionWindowDlg.h - Auto-selection window dialogs -----*- C++ -*-===//
//
// CSelectionWindowDlg edits a value window for automatic selection: a lower
// and an upper border and whether the values inside (borders included) or
// outside count. It serves "Activation Window for Neuron Auto Selection"
// (which refuses a lower border above the upper one and stays open) and
// "Weight Window for Link Auto Selection". CQuickActivationDlg edits the
// quick activation value.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <optional>
#include <string>

class QLineEdit;
class QRadioButton;

/// A value window.
struct SSelectionWindow {
  double low = 0.0;
  double high = 0.0;
  bool inside = true;
};

/// The refusal of the neuron window's check, if any.
std::optional<std::string> CheckNeuronWindow(const SSelectionWindow &window);

/// The dialog of one auto-selection window.
class CSelectionWindowDlg : public QDialog {
  Q_OBJECT

public:
  /// The neuron window (borders checked) or the link window.
  enum EKind { neurons, links };
  CSelectionWindowDlg(EKind kind, const SSelectionWindow &window, QWidget *parent = nullptr);
  const SSelectionWindow &Window() const { return m_window; }
  QLineEdit *LowField() const { return m_low; }
  QLineEdit *HighField() const { return m_high; }
  QRadioButton *InsideButton() const { return m_inside; }
  QRadioButton *OutsideButton() const { return m_outside; }
  void accept() override;

  /// "Neuron Auto Selection Thresholds..." and "Link Auto Selection
  /// Thresholds...": the dialog over the process-wide window; OK stores it.
  static bool RunNeuronWindow(QWidget *parent);
  static bool RunLinkWindow(QWidget *parent);

private:
  EKind m_kind;
  SSelectionWindow m_window;
  QLineEdit *m_low;
  QLineEdit *m_high;
  QRadioButton *m_inside;
  QRadioButton *m_outside;
};

/// The dialog "Quick Activation Value".
class CQuickActivationDlg : public QDialog {
  Q_OBJECT

public:
  explicit CQuickActivationDlg(double value, QWidget *parent = nullptr);
  double Value() const { return m_value; }
  QLineEdit *ValueField() const { return m_field; }
  void accept() override;

  /// "Quick Activation Value...": OK stores the value.
  static bool Run(QWidget *parent);

private:
  double m_value;
  QLineEdit *m_field;
};
