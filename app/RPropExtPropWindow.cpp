//===- RPropExtPropWindow.cpp - The RPROP parameters dialog ---------------===//

#include "app/RPropExtPropWindow.h"

#include "training/RPropTeacher.h"

#include <QGridLayout>
#include <QVBoxLayout>

// Edits the five step-size parameters in a grid of range-checked number fields. The constructor
// fills the rows from the model it is given, and accept reads them back, tests them together in a
// temporary model and only then copies them over. Cancel or a refused OK therefore leaves the
// caller's model as it was.
CRPropExtPropWindow::CRPropExtPropWindow(CRPropExtPropDlg &model, QWidget *parent)
    : QDialog(parent), m_model(model) {
  setWindowTitle("Extended Teacher Properties");
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  layout->addLayout(grid);
  m_rows = std::make_unique<CFieldRows>(this, grid);
  const SRPropParams &p = model.m_params;
  m_rows->Add("Initial Weight Delta:", "initialStep", SFieldRule::Range(EFieldType::Double, 1e-10, 1.0), p.initialStep);
  m_rows->Add("Minimum Weight Delta:", "minStep", SFieldRule::Range(EFieldType::Double, 1e-30, 1.0), p.minStep);
  m_rows->Add("Maximum Weight Delta:", "maxStep", SFieldRule::Range(EFieldType::Double, 1e-10, 10.0), p.maxStep);
  m_rows->Add("Eta Plus:", "etaPlus", SFieldRule::Range(EFieldType::Double, 1.01, 2.0), p.etaPlus);
  m_rows->Add("Eta Minus:", "etaMinus", SFieldRule::Range(EFieldType::Double, 0.01, 0.99), p.etaMinus);
  AddOkCancelRow(this, layout);
}

void CRPropExtPropWindow::accept() {
  std::vector<double> v;
  if (!m_rows->ReadAll(v))
    return;
  // Values are matched by position, so the order of the Add calls and the member order of
  // SRPropParams must stay the same.
  CRPropExtPropDlg candidate(SRPropParams{v[0], v[1], v[2], v[3], v[4]});
  if (candidate.FindInvalidControl() != 0 || !candidate.CheckOnOK())
    return;
  m_model.m_params = candidate.m_params;
  QDialog::accept();
}
