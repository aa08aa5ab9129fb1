//===- ShotgunGaussDlg.cpp - The plot of the shotgun's Gaussian -----------===//

#include "app/training/ShotgunGaussDlg.h"

#include "app/training/GaussPlot.h"
#include "app/widgets/DialogHelp.h"

#include <QChart>
#include <QChartView>
#include <QColor>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPen>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The constructor does all the work: it computes the curve from the centre and sigma, loads it
// into a line series, ties the series to two value axes and scales them to the plot. The accessors
// expose the finished series and axes.
CShotgunGaussDlg::CShotgunGaussDlg(bool absolute, double sigma, double mean, QWidget *parent)
    : QDialog(parent) {
  SetDialogHelpId(this, 233);
  setWindowTitle("Configure Gaussian Distribution for Shotgun");
  // Created without a parent; the QChartView made further down takes ownership of it.
  auto *chart = new QChart;
  chart->setTitle("Gaussian Random Distribution");
  chart->legend()->hide();
  m_series = new QLineSeries;
  m_bottom = new QValueAxis;
  m_bottom->setTitleText(absolute ? "Weight/Threshold Change (Absolute)"
                                  : "Weight/Threshold Change in [%]");
  m_left = new QValueAxis;
  m_left->setTitleText("Probability Density");
  for (QValueAxis *axis : {m_bottom, m_left})
    axis->setGridLineVisible(true);

  const SGaussPlot plot = ComputeGaussPlot(mean, sigma, kRangeFactor);
  QList<QPointF> points;
  points.reserve(qsizetype(plot.points.size()));
  for (const SGaussPlot::SPoint &p : plot.points)
    points.append(QPointF(p.x, p.y));
  m_series->replace(points);
  // The chart takes ownership of the series here and of the axes below. All three must belong to
  // it before attachAxis() can link them.
  chart->addSeries(m_series);
  m_series->setPen(QPen(QColor(0, 0, 255), 2));
  chart->addAxis(m_bottom, Qt::AlignBottom);
  chart->addAxis(m_left, Qt::AlignLeft);
  m_series->attachAxis(m_bottom);
  m_series->attachAxis(m_left);
  m_bottom->setRange(plot.xMin, plot.xMax);
  m_left->setRange(0.0, plot.yMax);
  // One tick per power-of-ten step of the left axis (0, 0.1, ... 0.5).
  const double step = std::pow(10.0, std::floor(std::log10(plot.yMax)));
  // Example: yMax 0.04 has a log10 of about -1.4, floored to -2, so the step is 0.01 and 4 steps
  // need 5 ticks. For a positive yMax the quotient lies from 1 to 10, which matches the limits 2
  // and 11.
  m_left->setTickCount(std::clamp(int(std::lround(plot.yMax / step)) + 1, 2, 11));

  auto *layout = new QVBoxLayout(this);
  auto *view = new QChartView(chart, this);
  view->setObjectName("chart");
  view->setMinimumSize(520, 360);
  view->setRenderHint(QPainter::Antialiasing);
  layout->addWidget(view, 1);
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  auto *close = new QPushButton("Close", this);
  close->setObjectName("close");
  close->setDefault(true);
  row->addWidget(close);
  layout->addLayout(row);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
}
