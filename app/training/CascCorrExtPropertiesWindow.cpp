//===- CascCorrExtPropertiesWindow.cpp - The cascade-correlation dialog ---===//

#include "app/training/CascCorrExtPropertiesWindow.h"

#include "core/Constants.h"
#include "app/widgets/DialogHelp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
/// Reading order of the edits.
enum ERow { kCandidates, kMaxCandidates, kCorrTolerance, kCorrTime, kLearnRate, kErrTolerance, kErrTime };
} // namespace

// Builds the controls from m_work, a copy of the caller's model, and keeps a reference to the
// model itself, which must outlive the window. The combo box and the parameters button change
// m_work at once, while the edits and the check box are read only in accept. Closing by Cancel
// therefore just drops the copy.
CCascCorrExtPropertiesWindow::CCascCorrExtPropertiesWindow(CCascCorrExtPropertiesDlg &model,
                                                           QWidget *parent)
    : QDialog(parent), m_model(model), m_work(model) {
  SetDialogHelpId(this, 189);
  using M = CCascCorrExtPropertiesDlg;
  setWindowTitle("Extended Teacher Properties: Cascade Correlation");
  auto *layout = new QVBoxLayout(this);
  auto *grid = new QGridLayout;
  layout->addLayout(grid);
  m_rows = std::make_unique<CFieldRows>(this, grid);
  // Combo box and check box take their grid rows from the same counter as the edits, which keeps
  // the rows from overlapping. They have no entry in ERow.
  const int comboRow = m_rows->TakeRow();
  grid->addWidget(new QLabel("Activation Function for new Candidates:", this), comboRow, 0);
  m_actFunc = new QComboBox(this);
  m_actFunc->setObjectName("actFunc");
  for (size_t f = 0; f < g_actFuncNames.size(); ++f) {
    // Leaving one function out shifts those after it up by one position, so a combo position is
    // not a function number. ComboPositionOf and FunctionAtPosition convert between the two.
    if (f != AF_MIN_EUCLID_DIST)
      m_actFunc->addItem(ToQt(g_actFuncNames[f]));
  }
  m_actFunc->setCurrentIndex(M::ComboPositionOf(m_work.m_actFunc));
  grid->addWidget(m_actFunc, comboRow, 1);

  // The Add calls must keep the order of ERow, since accept picks the values by those indices. A
  // new edit needs its enum entry at the same place.
  m_rows->Add("Size of Candidate Set:", "candidateCount",
              SFieldRule::Range(EFieldType::Byte, M::kCandidateCountLow, M::kCandidateCountHigh),
              double(m_work.m_candidateCount));
  m_rows->Add("Maximum Number of Candidates to Add:", "maxCandidates",
              SFieldRule::Range(EFieldType::UInt, M::kMaxCandidatesLow, M::kMaxCandidatesHigh),
              double(m_work.m_maxCandidates));
  m_selfLinks = new QCheckBox("Add Round Robins to Candidates", this);
  m_selfLinks->setObjectName("selfLinks");
  m_selfLinks->setChecked(m_work.m_selfLinks);
  grid->addWidget(m_selfLinks, m_rows->TakeRow(), 0, 1, 2);
  m_rows->Add("Correlation Stable Tolerance (%):", "corrTolerance", SFieldRule::Of(EFieldType::Double),
              m_work.m_corrTolerance);
  m_rows->Add("Correlation Stable Time (Lesson Runs):", "corrTime",
              SFieldRule::Range(EFieldType::UInt, M::kTimeLow, M::kTimeHigh),
              double(m_work.m_corrTime));
  QLineEdit *rate = m_rows->Add("Learning Rate in % of Main Learning Rate", "learnRate",
                                SFieldRule::Of(EFieldType::Double), m_work.m_learnRatePercent);
  // A disabled rate keeps its row, so the indices of the two error fields after it do not move.
  rate->setEnabled(m_work.IsLearningRateEnabled());
  m_rows->Add("Error Stable Tolerance (%):", "errTolerance", SFieldRule::Of(EFieldType::Double),
              m_work.m_errTolerance);
  m_rows->Add("Error Stable Time (Lesson Runs):", "errTime",
              SFieldRule::Range(EFieldType::UInt, M::kTimeLow, M::kTimeHigh),
              double(m_work.m_errTime));

  auto *params = new QPushButton("Training Algorithm Parameters...", this);
  params->setObjectName("algorithmParameters");
  layout->addWidget(params, 0, Qt::AlignLeft);
  AddOkCancelRow(this, layout);

  // Connected after setCurrentIndex, so filling the box does not write to m_work. Because each
  // later change is stored here, accept does not read the combo box.
  connect(m_actFunc, &QComboBox::currentIndexChanged, this, [this](int position) {
    const int function = CCascCorrExtPropertiesDlg::FunctionAtPosition(position);
    // A negative result names no function and leaves the last valid one in place.
    if (function >= 0)
      m_work.m_actFunc = function;
  });
  connect(params, &QPushButton::clicked, this,
          &CCascCorrExtPropertiesWindow::OnAlgorithmParameters);
}

CCascCorrExtPropertiesWindow::~CCascCorrExtPropertiesWindow() = default;

// Works on the copy, so parameters confirmed in that dialog still reach the caller only when this
// window ends with OK.
void CCascCorrExtPropertiesWindow::OnAlgorithmParameters() { m_work.EditAlgorithmParameters(); }

void CCascCorrExtPropertiesWindow::accept() {
  std::vector<double> v;
  // Nothing has been copied from the edits at this point, so a refused field leaves m_work and
  // m_model unchanged.
  if (!m_rows->ReadAll(v))
    return;
  // All values arrive as double. The whole-number fields are converted back here; their ranges lie
  // far below the point where a double loses whole numbers.
  m_work.m_candidateCount = int64_t(v[kCandidates]);
  m_work.m_maxCandidates = int64_t(v[kMaxCandidates]);
  m_work.m_selfLinks = m_selfLinks->isChecked();
  m_work.m_corrTolerance = v[kCorrTolerance];
  m_work.m_corrTime = int64_t(v[kCorrTime]);
  m_work.m_learnRatePercent = v[kLearnRate];
  m_work.m_errTolerance = v[kErrTolerance];
  m_work.m_errTime = int64_t(v[kErrTime]);
  // Assigns to the caller's object through the reference, handing over all edited values in one
  // step.
  m_model = m_work;
  QDialog::accept();
}
