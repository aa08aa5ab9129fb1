//===- ErrorViewer.cpp - The "Net Error Viewer" window --------------------===//

#include "app/viewers/ErrorViewer.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "app/widgets/ExportPathChooser.h"
#include "lessons/ChartCSV.h"
#include "platform/UiService.h"

#include <QChart>
#include <QChartView>
#include <QCategoryAxis>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

namespace {

/// The net-error curve's colour (red 0, green 150, blue 0).
const QColor kNetErrorColor(0, 150, 0);

QString ToQString(const std::string &text) { return QString::fromUtf8(text.c_str()); }

} // namespace

CErrorViewer::CErrorViewer(CNetErrorGraph &graph, QWidget *parent)
    : QDialog(parent), m_graph(graph) {
  SetDialogHelpId(this, 271);
  setWindowTitle("Net Error Viewer");
  setModal(false);

  m_chart = new QChart;
  m_chart->legend()->hide();
  m_chartView = new QChartView(m_chart, this);
  m_chartView->setRenderHint(QPainter::Antialiasing);
  m_chartView->setMinimumSize(360, 240);

  m_logBox = new QCheckBox("Logarithmic", this);
  auto *trainingText = new QLabel("Black line: Error based on training lesson", this);
  auto *netErrorText = new QLabel("Green line: Error based on net error lesson", this);
  m_exportButton = new QPushButton("Export...", this);
  m_updateRateEdit = new QLineEdit(this);
  m_updateRateEdit->setValidator(new QIntValidator(0, 60000, m_updateRateEdit));
  m_updateRateEdit->setMaximumWidth(70);
  auto *resetButton = new QPushButton("Reset", this);
  m_valueLabel = new QLabel("Error:", this);
  m_valueEdit = new QLineEdit(this);
  m_valueEdit->setReadOnly(true);
  m_valueEdit->setMaximumWidth(120);
  auto *closeButton = new QPushButton("&Close", this);
  closeButton->setDefault(true);

  auto *texts = new QVBoxLayout;
  texts->addWidget(netErrorText);
  texts->addWidget(trainingText);
  auto *rate = new QHBoxLayout;
  // Each label names its field for screen readers.
  auto *rateLabel = new QLabel("Update rate:", this);
  rateLabel->setBuddy(m_updateRateEdit);
  m_valueLabel->setBuddy(m_valueEdit);
  rate->addWidget(rateLabel);
  rate->addWidget(m_updateRateEdit);
  rate->addWidget(new QLabel("ms", this));
  rate->addStretch();
  auto *value = new QHBoxLayout;
  value->addWidget(m_valueLabel);
  value->addWidget(m_valueEdit);
  value->addStretch();

  auto *controls = new QGridLayout;
  controls->addWidget(m_logBox, 0, 0);
  controls->addLayout(texts, 0, 1, 2, 1);
  controls->addWidget(m_exportButton, 0, 2);
  controls->addLayout(rate, 1, 0);
  controls->addWidget(resetButton, 1, 2);
  controls->addLayout(value, 2, 0, 1, 2);
  controls->addWidget(closeButton, 2, 2);
  controls->setColumnStretch(1, 1);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(m_chartView, 1);
  layout->addLayout(controls);
  resize(620, 440);

  connect(m_logBox, &QCheckBox::toggled, this, [this](bool on) { SetLogScale(on); });
  connect(resetButton, &QPushButton::clicked, this, [this] { ResetGraph(true); });
  connect(m_exportButton, &QPushButton::clicked, this, [this] { OnExport(); });
  connect(closeButton, &QPushButton::clicked, this, [this] { hide(); });
  connect(m_updateRateEdit, &QLineEdit::textEdited, this,
          [this](const QString &text) { OnUpdateRateEdited(text); });

  // Window initialisation: axes, captions, curves, an empty graph.
  auto *xAxis = new QValueAxis;
  xAxis->setRange(0.0, 1.0);
  xAxis->setGridLineVisible(true);
  xAxis->setLabelFormat("%g");
  xAxis->setTickType(QValueAxis::TicksDynamic);
  m_xAxis = xAxis;
  m_chart->addAxis(m_xAxis, Qt::AlignBottom);
  MakeYAxes();
  m_logBox->setChecked(m_logarithmic);
  m_exportButton->setEnabled(false);
  m_updateRateEdit->setText(QString::number(m_graph.GetUpdateRateMs()));
  CreateCurves();
  ApplyCaptions();
  ClearData(m_graph.GetPoints().GetCurrentX());
  m_consumed = m_graph.GetDrawnPoints().size();
  m_initialised = true;
  m_graph.SetObserver([this](CNetErrorGraph::EChange change) { OnGraphChange(change); });
  // Queued: the plot area changes while the chart lays itself out.
  connect(
      m_chart, &QChart::plotAreaChanged, this, [this] { OnPlotAreaChanged(); },
      Qt::QueuedConnection);
}

CErrorViewer::~CErrorViewer() {
  m_graph.SetObserver({});
  m_graph.SetShown(false);
}

void CErrorViewer::OnGraphChange(CNetErrorGraph::EChange change) {
  switch (change) {
  case CNetErrorGraph::GC_CREATED:
  case CNetErrorGraph::GC_CAPTIONS:
    ApplyCaptions();
    break;
  case CNetErrorGraph::GC_RESET:
    ClearData(m_graph.GetPoints().GetCurrentX());
    m_consumed = m_graph.GetDrawnPoints().size();
    // A reset drops what is queued: a graph that continues after a kind
    // change keeps its queue, whose points belong to the old graph.
    m_dropQueued = m_graph.GetPoints().GetBuffer().GetPendingCount();
    break;
  case CNetErrorGraph::GC_POINTS:
    UpdateGraph();
    break;
  }
}

void CErrorViewer::ApplyCaptions() {
  const SNetErrorGraphCaptions &captions = m_graph.GetCaptions();
  m_chart->setTitle(ToQString(captions.xAxis));
  m_linearYAxis->setTitleText(ToQString(captions.yAxis));
  m_logYAxis->setTitleText(ToQString(captions.yAxis));
  m_valueLabel->setText(captions.valueLabel.empty() ? QString("Net Error:")
                                                    : ToQString(captions.valueLabel));
}

void CErrorViewer::MakeYAxes() {
  auto *log = new QLogValueAxis;
  log->setBase(10.0);
  log->setLabelFormat("%g");
  log->setMinorTickCount(-1);
  // Labelled by the viewer (SetYRange): its values may be drawn scaled.
  auto *linear = new QCategoryAxis;
  linear->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  m_linearYAxis = linear;
  m_logYAxis = log;
  // Both stay on the chart, the one not in use hidden: an axis taken off a
  // chart leaves its labels drawn.
  for (QAbstractAxis *axis : {m_linearYAxis, m_logYAxis}) {
    axis->setGridLineVisible(true);
    axis->setTitleText(ToQString(m_graph.GetCaptions().yAxis));
    axis->setVisible(false);
    m_chart->addAxis(axis, Qt::AlignLeft);
  }
  m_yAxis = m_logarithmic ? m_logYAxis : m_linearYAxis;
  m_yAxis->setVisible(true);
  SetYRange(CErrorGraphData::ResetYAxis(m_logarithmic));
}

void CErrorViewer::SwitchYAxis() {
  QAbstractAxis *next = m_logarithmic ? m_logYAxis : m_linearYAxis;
  if (next == m_yAxis)
    return;
  for (QLineSeries *curve : {m_trainingCurve, m_netErrorCurve})
    curve->detachAxis(m_yAxis);
  m_yAxis->setVisible(false);
  m_yAxis = next;
  m_yAxis->setVisible(true);
  for (QLineSeries *curve : {m_trainingCurve, m_netErrorCurve})
    curve->attachAxis(m_yAxis);
  SetYRange(CErrorGraphData::ResetYAxis(m_logarithmic));
}

void CErrorViewer::CreateCurves() {
  m_netErrorCurve = new QLineSeries;
  m_trainingCurve = new QLineSeries;
  QPen green(kNetErrorColor);
  green.setWidth(1);
  m_netErrorCurve->setPen(green);
  QPen black(Qt::black);
  black.setWidth(1);
  m_trainingCurve->setPen(black);
  for (QLineSeries *curve : {m_trainingCurve, m_netErrorCurve}) {
    m_chart->addSeries(curve);
    curve->attachAxis(m_xAxis);
    curve->attachAxis(m_yAxis);
  }
}

void CErrorViewer::ClearData(double total) {
  m_data.Reset(total == 0.0, total);
  m_netErrorCurve->clear();
  m_trainingCurve->clear();
  SetXRange(m_data.XAxis());
  SetYRange(CErrorGraphData::ResetYAxis(m_logarithmic));
  m_exportButton->setEnabled(false);
  ++m_redrawCount;
  RefreshFields();
}

void CErrorViewer::UpdateGraph() {
  const std::vector<SPlotPoint> &drawn = m_graph.GetDrawnPoints();
  if (m_consumed > drawn.size())
    m_consumed = 0; // the graph was emptied without telling
  if (m_consumed == drawn.size())
    return;
  const double total = m_graph.GetPoints().GetCurrentX();
  for (; m_consumed < drawn.size(); ++m_consumed) {
    if (m_dropQueued > 0) {
      --m_dropQueued;
      continue;
    }
    const SPlotPoint &point = drawn[m_consumed];
    m_data.AddPoint(point.x, point.y, point.series, total);
  }
  // The axes first (they set the linear axis's scale), then each curve gets
  // its reduced points in one block: one redraw for the batch.
  RecomputeAxes();
  RedrawCurves();
  if (!m_exportButton->isEnabled() && !m_data.GetPositions().empty())
    m_exportButton->setEnabled(true);
  ++m_redrawCount;
  RefreshFields();
}

void CErrorViewer::RedrawCurves() {
  QLineSeries *curves[2] = {m_netErrorCurve, m_trainingCurve};
  for (int s = 0; s < 2; ++s) {
    m_data.GetDrawnCurve(s, m_logarithmic, m_drawnScratch);
    const double scale = m_logarithmic ? 1.0 : m_linearScale;
    QList<QPointF> points;
    points.reserve(qsizetype(m_drawnScratch.size()));
    for (const SCurvePoint &p : m_drawnScratch)
      points.append(QPointF(p.x, p.y * scale));
    curves[s]->replace(points);
  }
}

void CErrorViewer::OnPlotAreaChanged() {
  const int columns = std::max(1, int(std::ceil(m_chart->plotArea().width())));
  if (columns == m_data.GetColumnCount())
    return;
  m_data.SetColumnCount(columns);
  RedrawCurves();
}

void CErrorViewer::ResetGraph(bool restartX) { m_graph.Reset(restartX); }

void CErrorViewer::SetLogScale(bool on) {
  if (on == m_logarithmic)
    return;
  m_logarithmic = on;
  SwitchYAxis();
  {
    const QSignalBlocker blocker(m_logBox);
    m_logBox->setChecked(on);
  }
  if (!m_data.GetPositions().empty())
    RecomputeAxes();
  // The reduced curves keep both scales' points: nothing is read again.
  RedrawCurves();
  ++m_redrawCount;
  RefreshFields();
}

void CErrorViewer::SetXRange(const SAxisRange &x) {
  auto *axis = static_cast<QValueAxis *>(m_xAxis);
  const double interval = NiceTickInterval(x.max - x.min, 1.0);
  if (axis->min() == x.min && axis->max() == x.max && axis->tickInterval() == interval)
    return;
  // The chart makes one label per tick at once: a range grown before its
  // interval (0 .. 1 to 0 .. 90000 at an interval of 1) would make tens of
  // thousands for a moment. So a wider interval comes first, a narrower
  // one after the range.
  const bool wider = interval > axis->tickInterval();
  if (wider)
    axis->setTickInterval(interval);
  axis->setTickAnchor(x.min);
  axis->setRange(x.min, x.max);
  if (!wider)
    axis->setTickInterval(interval);
}

void CErrorViewer::RecomputeAxes() {
  SetXRange(m_data.XAxis());
  SetYRange(m_data.YAxis(m_logarithmic));
}

void CErrorViewer::SetYRange(const SAxisRange &y) {
  if (m_yAxis == m_logYAxis) {
    auto *axis = static_cast<QLogValueAxis *>(m_logYAxis);
    // One label a decade, or every few decades over a wide range; the
    // minor ticks only between labels a decade apart.
    const int decades = LogAxisDecadesPerLabel(y);
    axis->setBase(std::pow(10.0, decades));
    axis->setMinorTickCount(decades == 1 ? -1 : 0);
    m_logRange = y;
    axis->setRange(LogAxisLowerEnd(y.min), y.max);
    return;
  }
  // Five labels from the minimum to the maximum, showing the true values
  // of the axis drawn m_linearScale times as large.
  auto *axis = static_cast<QCategoryAxis *>(m_linearYAxis);
  m_linearRange = y;
  m_linearScale = LinearAxisScale(y);
  for (const QString &label : axis->categoriesLabels())
    axis->remove(label);
  const double min = y.min * m_linearScale, max = y.max * m_linearScale;
  axis->setStartValue(min);
  for (int i = 0; i <= 4; ++i) {
    const double value = y.min + (y.max - y.min) * i / 4.0;
    axis->append(QString::asprintf("%g", value), min + (max - min) * i / 4.0);
  }
  axis->setRange(min, max);
}

void CErrorViewer::RefreshFields() {
  m_valueEdit->setText(QString::number(m_data.GetErrorValue(), 'g', 6));
}

bool CErrorViewer::ExportGraph(const std::string &path, std::string *failure) {
  if (m_data.GetPositions().empty()) {
    if (failure)
      *failure = "there are no points to export";
    return false;
  }
  CWaitCursor wait;
  return CChartExportFile::ExportColumns(path, m_data.ExportColumns(), m_data.ExportNames(),
                                         failure);
}

void CErrorViewer::OnExport() {
  RunExportDialog(
      m_lastExportPath, m_workingFolder,
      [this](const std::string &path, std::string &failure) {
        return ExportGraph(path, &failure);
      },
      "Graph export error");
}

void CErrorViewer::OnUpdateRateEdited(const QString &text) {
  if (text.trimmed().isEmpty())
    return; // the user is still typing
  if (std::optional<double> rate = ReadField(m_updateRateEdit, UpdateRateRule()))
    m_graph.SetUpdateRateMs(int(*rate));
}

bool CErrorViewer::IsShown() const { return m_initialised && isVisible() && !isMinimized(); }

SAxisRange CErrorViewer::GetXAxisRange() const {
  const auto *axis = static_cast<QValueAxis *>(m_xAxis);
  return {axis->min(), axis->max()};
}

SAxisRange CErrorViewer::GetYAxisRange() const {
  return m_yAxis == m_logYAxis ? m_logRange : m_linearRange;
}

int CErrorViewer::GetCurvePointCount(int series) const {
  return series == 0 ? int(m_netErrorCurve->count()) : int(m_trainingCurve->count());
}

bool CErrorViewer::CurvesUseTheShownYAxis() const {
  QList<QAbstractAxis *> shown = m_chart->axes(Qt::Vertical);
  shown.removeIf([](const QAbstractAxis *axis) { return !axis->isVisible(); });
  if (shown.size() != 1 || shown[0] != m_yAxis)
    return false;
  for (QLineSeries *curve : {m_netErrorCurve, m_trainingCurve}) {
    const QList<QAbstractAxis *> attached = curve->attachedAxes();
    if (attached.size() != 2 || !attached.contains(m_yAxis))
      return false;
  }
  return true;
}

void CErrorViewer::UpdateShownState() { m_graph.SetShown(IsShown()); }

void CErrorViewer::DrainNow() {
  if (!IsShown())
    return;
  if (!m_graph.Update(false, std::chrono::steady_clock::now()))
    UpdateGraph(); // points taken while the window was away
}

void CErrorViewer::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  UpdateShownState();
  DrainNow();
}

void CErrorViewer::hideEvent(QHideEvent *event) {
  QDialog::hideEvent(event);
  UpdateShownState();
}

void CErrorViewer::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  if (m_initialised && width() > 0 && height() > 0)
    DrainNow();
}

void CErrorViewer::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    UpdateShownState();
    DrainNow();
  }
}

void CErrorViewer::closeEvent(QCloseEvent *event) {
  // The window only hides (it is kept for the next show), but the close is
  // accepted: the application's quit closes every window and gives up when
  // one refuses.
  hide();
  event->accept();
}
