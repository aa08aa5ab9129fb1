//===- WTIAExtPropertiesWindow.cpp - The competitive teacher's dialog -----===//

#include "app/training/WTIAExtPropertiesWindow.h"

#include "training/CompetitiveMomentumTeacher.h"
#include "app/widgets/DialogHelp.h"

#include <QChart>
#include <QChartView>
#include <QColor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
/// Row order of the fields, which is also the reading order.
enum ERow { kA1, kA2, kEndRate, kStartRadius, kEndRadius, kStamping, kStartWidth, kEndWidth, kMaxGraph };
} // namespace

// Edits the settings of the competitive teacher next to a chart of the curves they produce. The
// constructor builds nine field rows from the model, and ReadInto turns them back into settings by
// their position. Update Graph and OK both read into a copy of the model: the first only draws the
// copy, the second stores it and closes. Draw takes the curve points from the model class, so this
// window computes none of them itself.
CWTIAExtPropertiesWindow::CWTIAExtPropertiesWindow(CWTIAExtPropertiesDlg &model, QWidget *parent)
    : QDialog(parent), m_model(model) {
  SetDialogHelpId(this, 181);
  setWindowTitle("Extended Teacher Properties: Course and momentums");
  auto *layout = new QHBoxLayout(this);
  auto *left = new QVBoxLayout;
  layout->addLayout(left);
  auto *grid = new QGridLayout;
  left->addLayout(grid);
  m_rows = std::make_unique<CFieldRows>(this, grid);
  const SCompetitiveSettings &s = model.m_settings;
  const double lowest = 0.001;
  // The order of the Add calls must match ERow, since ReadInto picks values by index: stamping is
  // the sixth row added and is read as v[5]. A new row needs its enum entry at the same place.
  m_rows->Add("Factor for including\nlast weight change:", "lastChangeFactor",
              SFieldRule::Range(EFieldType::Double, 0.0, 1.0), s.lastChangeFactor);
  m_rows->Add("Factor for including\npre-last weight change:", "preLastChangeFactor",
              SFieldRule::Range(EFieldType::Double, 0.0, 1.0), s.preLastChangeFactor);
  m_rows->Add("End learn rate\nas percentage of initial learn rate:", "endLearnRate",
              SFieldRule::Range(EFieldType::Double, lowest, 10000.0), s.endLearnRatePercent);
  m_rows->Add("Start adaptation radius\n(Default neuron width is 45):", "startRadius",
              SFieldRule::Range(EFieldType::Double, 1.0, 32000.0), s.startRadius);
  m_rows->Add("End adaptation radius:", "endRadius", SFieldRule::Range(EFieldType::Double, 1.0, 32000.0), s.endRadius);
  m_rows->Add("Stamping of Mexican Hat (0..1)", "stamping", SFieldRule::Range(EFieldType::Double, lowest, 1.0),
              s.stamping);
  // The two widths sit in their own group; they are read in the same order.
  auto *hat = new QGroupBox("Width of Mexican Hat", this);
  auto *hatGrid = new QGridLayout(hat);
  left->addWidget(hat);
  // Later rows go into the group's grid, but they still belong to the same CFieldRows and so
  // continue the same numbering.
  m_rows->SetTarget(hat, hatGrid);
  m_rows->Add("Start:", "startWidth", SFieldRule::Range(EFieldType::Double, 1.0, 32000.0), s.startWidth);
  m_rows->Add("End:", "endWidth", SFieldRule::Range(EFieldType::Double, 1.0, 32000.0), s.endWidth);
  auto *graphGrid = new QGridLayout;
  left->addLayout(graphGrid);
  m_rows->SetTarget(this, graphGrid);
  // The graph radius is a whole number of at least 1, so a range read from the field never shrinks
  // to zero width.
  m_rows->Add("Max. radius for graph:", "maxGraphRadius", SFieldRule::Range(EFieldType::UInt, 1.0, 32000.0),
              model.m_maxGraphRadius);
  left->addStretch(1);
  auto *update = new QPushButton("Update Graph", this);
  update->setObjectName("updateGraph");
  left->addWidget(update);
  AddOkCancelRow(this, left);

  auto *chart = new QChart;
  chart->legend()->hide();
  m_start = new QLineSeries;
  m_end = new QLineSeries;
  // Start of teaching in blue, end of teaching in red, both two pixels wide.
  const std::pair<QLineSeries *, QColor> curves[] = {{m_start, QColor(0, 0, 255)},
                                                     {m_end, QColor(255, 0, 0)}};
  for (const auto &[series, colour] : curves) {
    chart->addSeries(series);
    series->setPen(QPen(colour, 2));
  }
  m_axisX = new QValueAxis;
  m_axisX->setTitleText("Distance from winner");
  m_axisY = new QValueAxis;
  m_axisY->setTitleText("Adaption factor");
  chart->addAxis(m_axisX, Qt::AlignBottom);
  chart->addAxis(m_axisY, Qt::AlignLeft);
  // Qt Charts can attach an axis only once both the series and the axis belong to the chart, so
  // this loop follows addSeries and addAxis.
  for (QLineSeries *series : {m_start, m_end}) {
    series->attachAxis(m_axisX);
    series->attachAxis(m_axisY);
  }
  auto *view = new QChartView(chart, this);
  view->setObjectName("chart");
  view->setMinimumSize(420, 320);
  layout->addWidget(view, 1);
  connect(update, &QPushButton::clicked, this, &CWTIAExtPropertiesWindow::OnUpdateGraph);
  // The chart shows the stored settings from the start, before any field has been edited.
  Draw(model);
}

CWTIAExtPropertiesWindow::~CWTIAExtPropertiesWindow() = default;

bool CWTIAExtPropertiesWindow::ReadInto(CWTIAExtPropertiesDlg &into) const {
  std::vector<double> v;
  // Nothing is written to the target until all rows have been read, so a false result leaves it
  // unchanged.
  if (!m_rows->ReadAll(v))
    return false;
  SCompetitiveSettings &s = into.m_settings;
  s.lastChangeFactor = v[kA1];
  s.preLastChangeFactor = v[kA2];
  // The two fractions are floats: 0.001 stands for the float nearest to it.
  const double lowest = CWTIAExtPropertiesDlg::kLowestFraction;
  // A typed 0.001 passes the field's rule and is then raised to kLowestFraction if that is the
  // larger of the two; a value such as 50 stays as it is. Stamping is treated the same way below.
  s.endLearnRatePercent = std::max(v[kEndRate], lowest);
  s.startRadius = v[kStartRadius];
  s.endRadius = v[kEndRadius];
  s.stamping = std::max(v[kStamping], lowest);
  s.startWidth = v[kStartWidth];
  s.endWidth = v[kEndWidth];
  into.m_maxGraphRadius = uint32_t(v[kMaxGraph]);
  return true;
}

void CWTIAExtPropertiesWindow::OnUpdateGraph() {
  // Working on a copy means that a graph update followed by Cancel leaves the model's settings
  // untouched.
  CWTIAExtPropertiesDlg values = m_model;
  if (ReadInto(values))
    Draw(values);
}

void CWTIAExtPropertiesWindow::Draw(const CWTIAExtPropertiesDlg &values) {
  std::vector<CWTIAExtPropertiesDlg::SPoint> start, end;
  values.ComputeCurves(start, end);
  auto fill = [](QLineSeries *series, const std::vector<CWTIAExtPropertiesDlg::SPoint> &points) {
    QList<QPointF> list;
    list.reserve(qsizetype(points.size()));
    for (const auto &p : points)
      list.append(QPointF(p.x, p.y));
    // All points are swapped in one call, so the old curve disappears and the chart is not updated
    // point by point.
    series->replace(list);
  };
  fill(m_start, start);
  fill(m_end, end);
  const double m = double(values.m_maxGraphRadius);
  // The winner sits in the middle: a radius of 100 gives an axis from -100 to 100. The vertical
  // range is fixed, so curves drawn with different settings can be compared by eye.
  m_axisX->setRange(-m, m);
  m_axisY->setRange(-1.0, 1.0);
}

void CWTIAExtPropertiesWindow::accept() {
  CWTIAExtPropertiesDlg values = m_model;
  // When a field cannot be read the dialog stays open and the model keeps its old values, because
  // neither the assignment nor QDialog::accept is reached.
  if (!ReadInto(values))
    return;
  m_model = values;
  QDialog::accept();
}
