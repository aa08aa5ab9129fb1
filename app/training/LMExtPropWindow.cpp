//===- LMExtPropWindow.cpp - The Levenberg-Marquardt settings dialog ------===//

#include "app/training/LMExtPropWindow.h"

#include "training/StandardLMTeacher.h"
#include "app/widgets/DialogHelp.h"

#include <QGridLayout>
#include <QVBoxLayout>

// Shows the five Levenberg-Marquardt settings as edit rows with ranges and writes them back on OK.
// There is no working copy: the model is held by reference, must outlive the window and is changed
// only in accept.
CLMExtPropWindow::CLMExtPropWindow(CLMExtPropDlg &model, QWidget *parent)
    : QDialog(parent), m_model(model) {
  SetDialogHelpId(this, 243);
  using M = CLMExtPropDlg;
  setWindowTitle(M::kCaption);
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  layout->addLayout(grid);
  m_rows = std::make_unique<CFieldRows>(this, grid);
  // The order of the Add calls fixes the indices used in accept, from 0 for the initial mu to 4
  // for the maximum mu. Inserting a row means renumbering there.
  m_rows->Add(M::kLabelInitialMu, "initialMu", SFieldRule::Range(EFieldType::Double, M::kInitialMuLow, M::kInitialMuHigh),
              model.m_initialMu);
  m_rows->Add(M::kLabelMaxIncreases, "maxIncreases",
              SFieldRule::Range(EFieldType::Int, M::kMaxIncreasesLow, M::kMaxIncreasesHigh), model.m_maxIncreases);
  m_rows->Add(M::kLabelIncreaseFactor, "increaseFactor",
              SFieldRule::Range(EFieldType::Double, M::kIncreaseFactorLow, M::kIncreaseFactorHigh),
              model.m_increaseFactor);
  m_rows->Add(M::kLabelDecreaseFactor, "decreaseFactor",
              SFieldRule::Range(EFieldType::Double, M::kDecreaseFactorLow, M::kDecreaseFactorHigh),
              model.m_decreaseFactor);
  m_rows->Add(M::kLabelMaxMu, "maxMu", SFieldRule::Range(EFieldType::Double, M::kMaxMuLow, M::kMaxMuHigh), model.m_maxMu);
  AddOkCancelRow(this, layout);
}

void CLMExtPropWindow::accept() {
  std::vector<double> v;
  // All five fields must pass before the first assignment, so the model never receives a partial
  // set.
  if (!m_rows->ReadAll(v))
    return;
  m_model.m_initialMu = v[0];
  // The row is declared as Int, so converting the double back drops no fraction.
  m_model.m_maxIncreases = int32_t(v[1]);
  m_model.m_increaseFactor = v[2];
  m_model.m_decreaseFactor = v[3];
  m_model.m_maxMu = v[4];
  QDialog::accept();
}
