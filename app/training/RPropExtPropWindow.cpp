//===- RPropExtPropWindow.cpp - The RPROP parameters dialog ---------------===//

#include "app/training/RPropExtPropWindow.h"

#include "training/RPropTeacher.h"
#include "app/widgets/DialogHelp.h"

#include <QGridLayout>
#include <QVBoxLayout>

// The window builds five labelled number fields from the model's parameters and turns them back
// into parameters on OK. Checking has two stages: ReadAll() tests the fields, then a temporary
// model tests the values together with CheckOnOK().
CRPropExtPropWindow::CRPropExtPropWindow(CRPropExtPropDlg &model, QWidget *parent)
    : QDialog(parent), m_model(model) {
  SetDialogHelpId(this, 192);
  setWindowTitle("Extended Teacher Properties");
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  layout->addLayout(grid);
  m_rows = std::make_unique<CFieldRows>(this, grid);
  const SRPropParams &p = model.m_params;
  using D = CRPropExtPropDlg;
  auto range = [](double low, double high) {
    return SFieldRule::Range(EFieldType::Double, low, high);
  };
  m_rows->Add("Initial Weight Delta:", "initialStep",
              range(D::kInitialStepLow, D::kInitialStepHigh), p.initialStep);
  m_rows->Add("Minimum Weight Delta:", "minStep", range(D::kMinStepLow, D::kMinStepHigh),
              p.minStep);
  m_rows->Add("Maximum Weight Delta:", "maxStep", range(D::kMaxStepLow, D::kMaxStepHigh),
              p.maxStep);
  m_rows->Add("Eta Plus:", "etaPlus", range(D::kEtaPlusLow, D::kEtaPlusHigh), p.etaPlus);
  m_rows->Add("Eta Minus:", "etaMinus", range(D::kEtaMinusLow, D::kEtaMinusHigh), p.etaMinus);
  AddOkCancelRow(this, layout);
}

void CRPropExtPropWindow::accept() {
  std::vector<double> v;
  if (!m_rows->ReadAll(v))
    return;
  // v follows the order of the Add() calls, and the braces fill SRPropParams by position. A row
  // added or moved in the constructor must be matched here, or values land in the wrong parameter.
  CRPropExtPropDlg candidate(SRPropParams{v[0], v[1], v[2], v[3], v[4]});
  if (!candidate.CheckOnOK())
    return;
  // Reached only after both stages, so a refusal drops the candidate and keeps the model's values.
  m_model.m_params = candidate.m_params;
  QDialog::accept();
}
