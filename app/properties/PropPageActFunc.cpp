//===- PropPageActFunc.cpp - The activation function page -----------------===//

#include "app/properties/PropPageActFunc.h"

#include "app/widgets/MultiEditControls.h"
#include "app/widgets/DialogHelp.h"
#include "app/widgets/MultiSelection.h"
#include "core/Constants.h"
#include "core/Neuron.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QRadioButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

/// The radio texts; the index is the activation function id.
constexpr std::array<const char *, 14> kFunctionTexts = {
    "Logistic",        "Identical", "Identical 0 to 1", "Tan Hyp", "Binary",
    "Min Euclid Dist.", "Identical -1 to 1", "ReLU", "Softplus", "Binary Diff",
    "Softmax",         "Softsign",  "ELU",              "GELU"};

// One row of the parameter group: its texts, its smallest allowed value and the accessors of the
// neuron field behind it. Building, filling, checking and applying all loop over these rows, so
// the parameters need no code of their own there.
struct SParamField {
  const char *label;
  const char *name;
  double min;
  double (*get)(const CNeuron &);
  void (*set)(CNeuron &, double);
};

// Used as the upper limit of each parameter and, negated, as the lower limit of those that may be
// negative.
constexpr double kDoubleMax = std::numeric_limits<double>::max();

// The rows must stand in the order of EParam. The same index selects the row, the edit, the Change
// box and the entry in m_params, and Plot picks the values by enumerator.
const std::array<SParamField, CPropPageActFunc::P_COUNT> kParamFields = {{
    {"Exponent Logistic:", "exponent", -kDoubleMax,
     [](const CNeuron &n) { return n.m_expLogistic; },
     [](CNeuron &n, double v) { n.m_expLogistic = v; }},
    {"Parameter Tan Hyp:", "tanhParameter", -kDoubleMax,
     [](const CNeuron &n) { return n.m_parmTanHyp; },
     [](CNeuron &n, double v) { n.m_parmTanHyp = v; }},
    {"Leakage:", "leakage", 0.0, [](const CNeuron &n) { return n.m_leakage; },
     [](CNeuron &n, double v) { n.m_leakage = v; }},
    {"Bin Diff Slope:", "slope", 0.0, [](const CNeuron &n) { return n.m_binDiffSlope; },
     [](CNeuron &n, double v) { n.m_binDiffSlope = v; }},
    {"ELU Alpha:", "eluAlpha", 0.0, [](const CNeuron &n) { return n.m_alphaElu; },
     [](CNeuron &n, double v) { n.m_alphaElu = v; }},
}};

} // namespace

// The page keeps a reference to the neuron list, not a copy, so the list must outlive the page.
CPropPageActFunc::CPropPageActFunc(const std::vector<CNeuron *> &neurons, QWidget *parent)
    : CPropPage("Customize Activation Functions", parent), m_neurons(neurons) {
  SetDialogHelpId(this, 150);
  BuildControls();
}

CPropPageActFunc::~CPropPageActFunc() = default;

void CPropPageActFunc::BuildControls() {
  auto *layout = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  layout->addLayout(left);

  auto *functions = new QGroupBox(this);
  auto *functionGrid = new QGridLayout(functions);
  m_functions = new QButtonGroup(this);
  for (int id = 0; id < int(kFunctionTexts.size()); ++id) {
    auto *radio = new QRadioButton(kFunctionTexts[size_t(id)], functions);
    radio->setObjectName(QString("function%1").arg(id));
    // The button id is the activation function id, which lets GetFunction, ChooseFunction and
    // OnInitPage convert between radio and function without a table.
    m_functions->addButton(radio, id);
    // Seven radios to a column: id 9 lands in row 2 of the second column.
    functionGrid->addWidget(radio, id % 7, id / 7);
  }
  left->addWidget(functions);

  auto *params = new QGroupBox(this);
  auto *paramGrid = new QGridLayout(params);
  for (int p = 0; p < P_COUNT; ++p) {
    const SParamField &field = kParamFields[size_t(p)];
    auto *edit = new QLineEdit(params);
    edit->setObjectName(field.name);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance("-0.000000000000") + 8);
    auto *change = new QCheckBox("Change", params);
    change->setObjectName(QString("change_") + field.name);
    paramGrid->addWidget(new QLabel(field.label, params), p, 0);
    paramGrid->addWidget(edit, p, 1);
    paramGrid->addWidget(change, p, 2);
    m_edits[size_t(p)] = edit;
    m_changes[size_t(p)] = change;
    // clicked is emitted for clicks but not for setChecked, so states set by the program must set
    // the edit's enabled state themselves, as OnInitPage does.
    connect(change, &QCheckBox::clicked, this, [edit, change] { edit->setEnabled(change->isChecked()); });
  }
  paramGrid->setColumnStretch(1, 1);
  left->addWidget(params);

  auto *display = new QGroupBox("Display Mode", this);
  auto *displayRow = new QHBoxLayout(display);
  m_functionMode = new QRadioButton("f(x)", display);
  m_functionMode->setObjectName("functionMode");
  m_derivativeMode = new QRadioButton("f'(x)", display);
  m_derivativeMode->setObjectName("derivativeMode");
  m_functionMode->setChecked(true);
  displayRow->addWidget(m_functionMode);
  displayRow->addWidget(m_derivativeMode);
  displayRow->addStretch();
  auto *update = new QPushButton("Update Graph", display);
  update->setObjectName("updateGraph");
  displayRow->addWidget(update);
  left->addWidget(display);
  left->addStretch();

  m_chart = new QChart;
  m_chart->setTitle("Activation Graph");
  m_chart->legend()->hide();
  m_chart->setBackgroundBrush(Qt::white);
  m_chart->setBackgroundRoundness(0);
  m_series = new QLineSeries;
  QPen pen(QColor(200, 0, 0));
  pen.setWidth(2);
  m_series->setPen(pen);
  // The series and the axes must belong to the chart before attachAxis can link them. The chart
  // then owns them, and the view owns the chart.
  m_chart->addSeries(m_series);
  m_axisX = new QValueAxis;
  m_axisY = new QValueAxis;
  // Starting ranges only; Plot replaces them with those of the curve.
  m_axisX->setRange(-5, 5);
  m_axisY->setRange(-10, 10);
  m_chart->addAxis(m_axisX, Qt::AlignBottom);
  m_chart->addAxis(m_axisY, Qt::AlignLeft);
  m_series->attachAxis(m_axisX);
  m_series->attachAxis(m_axisY);
  auto *view = new QChartView(m_chart, this);
  view->setObjectName("chart");
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(360, 300);
  layout->addWidget(view, 1);

  // These signals follow clicks, including the click() calls of ChooseFunction and
  // ChooseDerivative. Checking a radio with setChecked does not plot.
  connect(m_functions, &QButtonGroup::idClicked, this, [this](int) { UpdateGraph(); });
  connect(m_functionMode, &QRadioButton::clicked, this, [this] { UpdateGraph(); });
  connect(m_derivativeMode, &QRadioButton::clicked, this, [this] { UpdateGraph(); });
  connect(update, &QPushButton::clicked, this, [this] { UpdateGraph(); });
}

void CPropPageActFunc::OnInitPage() {
  for (int p = 0; p < P_COUNT; ++p) {
    const SParamField &field = kParamFields[size_t(p)];
    // Collects one value for the whole list, plus whether the neurons disagree on it; the latter
    // sets up the Change box.
    const SMultiValue<double> shared = GatherValue(m_neurons, field.get);
    m_params[size_t(p)] = shared.value;
    ShowDouble(m_edits[size_t(p)], shared.value);
    ShowChangeState(m_changes[size_t(p)], m_edits[size_t(p)], shared.mixed);
  }
  // With no neurons there is nothing to change, so the parameter rows are locked. The graph still
  // works.
  if (m_neurons.empty()) {
    for (int p = 0; p < P_COUNT; ++p) {
      m_changes[size_t(p)]->setEnabled(false);
      m_changes[size_t(p)]->setChecked(false);
      m_edits[size_t(p)]->setEnabled(false);
    }
  }
  // The first neuron's function is the one preselected, even if the others use different ones.
  const int function = m_neurons.empty() ? int(AF_LOGISTIC) : int(m_neurons.front()->m_actFunc);
  // An id without a radio yields null and leaves the selection alone.
  if (QAbstractButton *radio = m_functions->button(function))
    radio->setChecked(true);
  m_functionMode->setChecked(true);
  UpdateGraph();
}

// Passes the five edits to one reader, whether or not their Change boxes are ticked, because the
// plot needs all the parameters.
bool CPropPageActFunc::ReadControls() {
  // Reading goes into a copy, so m_params changes as a whole or not at all. A leakage of -1, below
  // its minimum of 0, also holds back a new exponent entered with it.
  std::array<double, P_COUNT> read = m_params;
  CFieldReader reader;
  for (int p = 0; p < P_COUNT; ++p)
    reader.Read(m_edits[size_t(p)], read[size_t(p)],
                SFieldRule::Range(EFieldType::Double, kParamFields[size_t(p)].min, kDoubleMax));
  if (!reader.Ok())
    return false;
  m_params = read;
  return true;
}

// Besides checking, this updates m_params, from which OnApply later writes.
bool CPropPageActFunc::OnKillActive() { return ReadControls(); }

// checkedId is -1 while no radio is checked; that counts as function 0.
int CPropPageActFunc::GetFunction() const { return std::max(0, m_functions->checkedId()); }

bool CPropPageActFunc::GetDerivative() const { return m_derivativeMode->isChecked(); }

void CPropPageActFunc::ChooseFunction(int actFunc) {
  if (QAbstractButton *radio = m_functions->button(actFunc))
    radio->click();
}

void CPropPageActFunc::ChooseDerivative(bool derivative) {
  (derivative ? m_derivativeMode : m_functionMode)->click();
}

// On a refusal the previous curve stays on the chart.
bool CPropPageActFunc::UpdateGraph() {
  if (!ReadControls())
    return false;
  // For a function whose derivative is not plotted, the display goes back to f(x). This must
  // precede Plot, which reads the mode from the radios, and setChecked does not trigger another
  // update.
  if (!CActivationPlotNet::PlotsDerivative(GetFunction()) && GetDerivative())
    m_functionMode->setChecked(true);
  Plot();
  return true;
}

// Uses the values last accepted by ReadControls, not the text in the edits.
void CPropPageActFunc::Plot() {
  SActivationParams params;
  params.expLogistic = m_params[P_EXPONENT];
  params.parmTanHyp = m_params[P_TANH];
  params.leakage = m_params[P_LEAKAGE];
  params.binDiffSlope = m_params[P_SLOPE];
  params.alphaElu = m_params[P_ALPHA];
  const SActivationPlot plot = m_plotNet.Plot(GetFunction(), params, GetDerivative());
  QList<QPointF> points;
  points.reserve(qsizetype(plot.points.size()));
  for (const auto &[x, y] : plot.points)
    points.append(QPointF(x, y));
  // Replacing the whole list at once spares the chart an update for each point.
  m_series->replace(points);
  m_chart->setTitle(QString::fromStdString(plot.title));
  m_axisX->setRange(plot.xMin, plot.xMax);
  m_axisX->setTitleText(QString::fromStdString(plot.xTitle));
  m_axisY->setRange(plot.yMin, plot.yMax);
  m_axisY->setTitleText(QString::fromStdString(plot.yTitle));
}

void CPropPageActFunc::OnApply() {
  for (CNeuron *neuron : m_neurons) {
    for (int p = 0; p < P_COUNT; ++p) {
      const SParamField &field = kParamFields[size_t(p)];
      // Only ticked parameters are written, and neurons that already hold the value are skipped.
      // With leakage ticked at 0.1, a neuron at 0.2 is set and one at 0.1 is not touched.
      if (m_changes[size_t(p)]->isChecked() && field.get(*neuron) != m_params[size_t(p)])
        field.set(*neuron, m_params[size_t(p)]);
    }
  }
}
