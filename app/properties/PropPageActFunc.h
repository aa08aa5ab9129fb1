//===- PropPageActFunc.h - The activation function page ---------*- C++ -*-===//
//
// CPropPageActFunc ("Customize Activation Functions") edits the five
// activation function parameters of every neuron of its list under the
// multi-selection convention, and plots any of the fourteen activation
// functions, or its derivative, with the parameters entered. The curve comes
// from the page's private net of real neurons (CActivationPlotNet). The
// plotted function is a choice of the page only: it changes no neuron.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/properties/ActivationPlot.h"
#include "app/properties/PropPage.h"

#include <array>
#include <vector>

class CNeuron;
class QButtonGroup;
class QCheckBox;
class QChart;
class QLineEdit;
class QLineSeries;
class QRadioButton;
class QValueAxis;

/// The activation function page (see the file comment).
class CPropPageActFunc : public CPropPage {
  Q_OBJECT

public:
  /// The parameters in the order of the page: logistic exponent, tanh
  /// parameter, leakage, binary-difference slope, ELU alpha.
  enum EParam { P_EXPONENT, P_TANH, P_LEAKAGE, P_SLOPE, P_ALPHA, P_COUNT };

  /// A page editing \p neurons (the list belongs to the opener).
  explicit CPropPageActFunc(const std::vector<CNeuron *> &neurons, QWidget *parent = nullptr);
  ~CPropPageActFunc() override;

  bool OnKillActive() override;
  void OnApply() override;

  /// Reads the controls and, when they pass their checks, plots (also what
  /// "Update Graph" does). False when a check refused.
  bool UpdateGraph();
  /// Chooses the plotted function \p actFunc as a click on its radio does.
  void ChooseFunction(int actFunc);
  /// Chooses "f'(x)" (true) or "f(x)" as a click on the display radios does.
  void ChooseDerivative(bool derivative);

  /// The plotted function and display mode shown now.
  int GetFunction() const;
  bool GetDerivative() const;
  /// The chart and its parts (for the tests and the look).
  QChart *GetChart() const { return m_chart; }
  QLineSeries *GetSeries() const { return m_series; }
  QValueAxis *GetAxisX() const { return m_axisX; }
  QValueAxis *GetAxisY() const { return m_axisY; }
  QLineEdit *GetEdit(EParam param) const { return m_edits[param]; }
  QCheckBox *GetChange(EParam param) const { return m_changes[param]; }

protected:
  void OnInitPage() override;

private:
  void BuildControls();
  /// Reads the five edits with their range checks; false on a refusal.
  bool ReadControls();
  void Plot();

  const std::vector<CNeuron *> &m_neurons;
  CActivationPlotNet m_plotNet;
  std::array<double, P_COUNT> m_params{};
  std::array<QLineEdit *, P_COUNT> m_edits{};
  std::array<QCheckBox *, P_COUNT> m_changes{};
  QButtonGroup *m_functions = nullptr;
  QRadioButton *m_functionMode = nullptr;
  QRadioButton *m_derivativeMode = nullptr;
  QChart *m_chart = nullptr;
  QLineSeries *m_series = nullptr;
  QValueAxis *m_axisX = nullptr;
  QValueAxis *m_axisY = nullptr;
};
