//===- PatternErrViewerDlg.cpp - The pattern error viewer -----------------===//

#include "app/viewers/PatternErrViewerDlg.h"

#include "app/widgets/CSVMaxExportColsDlg.h"
#include "app/widgets/DialogHelp.h"
#include "app/widgets/DialogFields.h"
#include "app/viewers/ErrorGraphData.h"
#include "app/widgets/ExportPathChooser.h"
#include "document/KelvanorDoc.h"
#include "lessons/Lesson.h"
#include "platform/UiService.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// Draws the target and the recorded output of one lesson column over a range of pattern numbers,
// and exports either the curves or the lesson. The shared state is the lesson pointer, the pattern
// count, the range, the column and the y limits; an action changes some of it and then calls
// RefreshGraph, which reads the values into m_curves, hands a reduced copy to the chart and sets
// the axes and export buttons. RefreshGraph does nothing unless both m_shown and m_ready are set.
// A change of range also needs UpdateScrollBar, because the next scroll takes its page size from
// there, and WriteFields unless the range came from the edits.
const QColor kTargetColor(200, 0, 0);
const QColor kCurrentColor(0, 0, 200);

/// Reads a whole number from an edit; false when it holds none.
bool ReadNumber(const QLineEdit *edit, int64_t &value) {
  // The whole trimmed text must be the number: "12a" stops the parse at the "a", so next is not
  // end and the result is false. Value may already hold 12 by then, so callers must not use it
  // after a false. A number too large for 64 bits is reported through error.
  const std::string text = edit->text().trimmed().toStdString();
  const char *end = text.data() + text.size();
  auto [next, error] = std::from_chars(text.data(), end, value);
  return !text.empty() && error == std::errc() && next == end;
}

/// The plot width taken before the chart has laid itself out.
constexpr int kDefaultPlotColumns = 600;

} // namespace

// BuildControls has to run first, since the other steps write to the widgets it makes. The lesson
// is loaded while m_shown is still false, so ReloadLesson sets the state without drawing, and the
// one drawing comes from the RefreshGraph near the end.
CPatternErrViewerDlg::CPatternErrViewerDlg(CKelvanorDoc &doc, QWidget *parent)
    : QDialog(parent), m_doc(doc) {
  SetDialogHelpId(this, 194);
  setWindowTitle("Pattern Error Viewer");
  setModal(false);
  BuildControls();

  // Window initialisation.
  m_exportGraphButton->setEnabled(false);
  m_exportValidationButton->setEnabled(false);
  UpdateLessonButtons();
  m_range = {0, 0};
  m_ready = true;
  ResetSeriesData();
  ReloadLesson();
  // Set before the RefreshGraph below, which would return at once without it, although the window
  // itself is not on screen yet.
  m_shown = true;
  // From here on resizeEvent and changeEvent may report the shown state; before this they only
  // pass the event to QDialog.
  m_initialised = true;
  m_range = FullRange(m_count);
  UpdateScrollBar();
  RefreshGraph();
  WriteFields();
  m_toEdit->setFocus();
}

CPatternErrViewerDlg::~CPatternErrViewerDlg() = default;

void CPatternErrViewerDlg::BuildControls() {
  m_chart = new QChart;
  m_chart->legend()->hide();
  m_chart->setTitle("Target (red) and current (blue) output neuron activation");
  m_xAxis = new QValueAxis;
  m_yAxis = new QValueAxis;
  for (QValueAxis *axis : {m_xAxis, m_yAxis}) {
    axis->setRange(0.0, 1.0);
    axis->setGridLineVisible(true);
    axis->setLabelFormat("%g");
  }
  m_xAxis->setTitleText("Pattern");
  // Dynamic ticks are counted from an anchor in steps of the interval, so they can sit on pattern
  // numbers whatever the range is. RefreshGraph sets anchor and interval again for a new range.
  m_xAxis->setTickType(QValueAxis::TicksDynamic); // whole pattern numbers
  m_xAxis->setTickInterval(1.0);
  m_yAxis->setTitleText("Target/Net Out");
  m_chart->addAxis(m_xAxis, Qt::AlignBottom);
  m_chart->addAxis(m_yAxis, Qt::AlignLeft);
  m_targetCurve = new QLineSeries;
  m_currentCurve = new QLineSeries;
  m_targetCurve->setPen(QPen(kTargetColor, 2));
  m_currentCurve->setPen(QPen(kCurrentColor, 2));
  for (QLineSeries *curve : {m_targetCurve, m_currentCurve}) {
    // A series can only be attached to an axis once both belong to the same chart, hence axes
    // first, then the series, then attachAxis.
    m_chart->addSeries(curve);
    curve->attachAxis(m_xAxis);
    curve->attachAxis(m_yAxis);
  }
  m_chartView = new QChartView(m_chart, this);
  m_chartView->setRenderHint(QPainter::Antialiasing);
  m_chartView->setMinimumSize(400, 260);
  // A scroll area gets its wheel events at the viewport, so the filter goes there and not on the
  // view itself.
  m_chartView->viewport()->installEventFilter(this);
  // Queued: the plot area changes while the chart lays itself out.
  connect(
      m_chart, &QChart::plotAreaChanged, this, [this] { OnPlotAreaChanged(); },
      Qt::QueuedConnection);

  m_outputList = new QComboBox(this);
  m_outputList->setMinimumWidth(160);
  m_trainingRadio = new QRadioButton("Training Lesson", this);
  m_netErrorRadio = new QRadioButton("Net Error Lesson", this);
  // Matches the starting value 0 of m_lessonChoice.
  m_trainingRadio->setChecked(true);

  auto *group = new QGroupBox("Monitored Pattern Number Range", this);
  m_scrollBar = new QScrollBar(Qt::Horizontal, group);
  m_fromEdit = new QLineEdit(group);
  m_toEdit = new QLineEdit(group);
  m_fromEdit->setMaximumWidth(90);
  m_toEdit->setMaximumWidth(90);
  auto *applyButton = new QPushButton("Apply", group);
  m_fullLessonButton = new QPushButton("Full Lesson", group);
  m_exportGraphButton = new QPushButton("Export Graph...", group);
  m_exportValidationButton = new QPushButton("Export Validation...", group);
  m_updateRateEdit = new QLineEdit(group);
  m_updateRateEdit->setValidator(new QIntValidator(0, 60000, m_updateRateEdit));
  m_updateRateEdit->setMaximumWidth(70);
  auto *fitButton = new QPushButton("Y Range Fit", this);
  auto *closeButton = new QPushButton("Close", this);
  closeButton->setDefault(true);

  auto *rangeGrid = new QGridLayout(group);
  rangeGrid->addWidget(m_scrollBar, 0, 0, 1, 8);
  // Each label names its field for screen readers.
  auto *fromLabel = new QLabel("From:", group);
  fromLabel->setBuddy(m_fromEdit);
  auto *toLabel = new QLabel("To:", group);
  toLabel->setBuddy(m_toEdit);
  rangeGrid->addWidget(fromLabel, 1, 0);
  rangeGrid->addWidget(m_fromEdit, 1, 1);
  rangeGrid->addWidget(toLabel, 1, 2);
  rangeGrid->addWidget(m_toEdit, 1, 3);
  rangeGrid->addWidget(applyButton, 1, 4);
  rangeGrid->addWidget(m_fullLessonButton, 1, 5);
  rangeGrid->addWidget(m_exportGraphButton, 1, 6);
  rangeGrid->addWidget(m_exportValidationButton, 1, 7);
  auto *rate = new QHBoxLayout;
  auto *rateLabel = new QLabel("Update rate:", group);
  rateLabel->setBuddy(m_updateRateEdit);
  rate->addWidget(rateLabel);
  rate->addWidget(m_updateRateEdit);
  rate->addWidget(new QLabel("ms", group));
  rate->addStretch();
  rangeGrid->addLayout(rate, 2, 0, 1, 8);

  auto *choice = new QHBoxLayout;
  auto *outputLabel = new QLabel("Monitored Output Neuron:", this);
  outputLabel->setBuddy(m_outputList);
  choice->addWidget(outputLabel);
  choice->addWidget(m_outputList);
  choice->addSpacing(16);
  choice->addWidget(m_trainingRadio);
  choice->addWidget(m_netErrorRadio);
  choice->addStretch();
  choice->addWidget(fitButton);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(closeButton);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(m_chartView, 1);
  layout->addLayout(choice);
  layout->addWidget(group);
  layout->addLayout(buttons);
  resize(760, 580);

  connect(applyButton, &QPushButton::clicked, this, [this] { ApplyTypedRange(); });
  connect(m_fullLessonButton, &QPushButton::clicked, this, [this] { OnFullLesson(); });
  connect(fitButton, &QPushButton::clicked, this, [this] { OnYRangeFit(); });
  connect(m_exportGraphButton, &QPushButton::clicked, this, [this] { OnExportGraph(); });
  connect(m_exportValidationButton, &QPushButton::clicked, this,
          [this] { OnExportValidation(); });
  connect(closeButton, &QPushButton::clicked, this, [this] { hide(); });
  // The clicked signal comes from the user and not from setChecked, so ChooseLesson can set the
  // radio buttons without calling itself again.
  connect(m_trainingRadio, &QRadioButton::clicked, this, [this] { ChooseLesson(0); });
  connect(m_netErrorRadio, &QRadioButton::clicked, this, [this] { ChooseLesson(1); });
  // The activated signal is sent for a choice by the user only, so RefillOutputList can clear and
  // fill the list without setting off a redraw.
  connect(m_outputList, &QComboBox::activated, this, [this] { OnSelChangeOutput(); });
  // This signal comes before Qt takes over the new value, which lets the handler work out the
  // range itself and put the bar where that range belongs.
  connect(m_scrollBar, &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(action); });
  // Unlike textChanged, textEdited stays silent on setText, so WriteFields does not come back
  // here.
  connect(m_updateRateEdit, &QLineEdit::textEdited, this,
          [this](const QString &text) { OnUpdateRateEdited(text); });
}

//===----------------------------------------------------------------------===//
// Lesson, output list and curves
//===----------------------------------------------------------------------===//

void CPatternErrViewerDlg::ReloadLesson() {
  // The relation being taught is handed on only during teaching; otherwise the choice gets null.
  CRelation *relation = CKelvanorDoc::IsTeaching() ? m_doc.GetCurrentRelation() : nullptr;
  m_lesson = ChoosePatternLesson(m_doc.LessonEditor(), m_lessonChoice, relation);
  m_count = m_lesson ? m_lesson->GetSize() : 0;
  // The limits only widen from one redraw to the next, so those of the former lesson must not
  // carry over.
  m_yLimits.Reset();
  m_range = FullRange(m_count);
  const int64_t outputs = m_lesson ? int64_t(m_lesson->GetOutputCount()) : 0;
  // A chosen column is kept when the new lesson has it too: column 4 in a lesson with 3 outputs
  // becomes 0, while column 2 stays. Without patterns there is no column, marked by -1.
  if (m_count <= 0)
    m_output = -1;
  else if (m_output < 0 || m_output >= outputs)
    m_output = 0;
  m_ready = true;
  ResetSeriesData();
  UpdateScrollBar();
  // Must come before RefreshGraph, as it can still change m_output, the column that is read there.
  RefillOutputList();
  WriteFields();
  RefreshGraph();
}

void CPatternErrViewerDlg::RefillOutputList() {
  m_outputList->clear();
  // A lesson without patterns has nothing to monitor: the list stays empty.
  const std::vector<std::string> names = m_lesson && m_count > 0
                                             ? OutputColumnNames(*m_lesson)
                                             : std::vector<std::string>();
  for (const std::string &name : names)
    m_outputList->addItem(QString::fromUtf8(name.c_str()));
  if (names.empty()) {
    m_output = -1;
    return;
  }
  // Checked here as well as in ReloadLesson because the list can also be refilled on its own.
  if (m_output >= int(names.size()))
    m_output = 0;
  m_outputList->setCurrentIndex(m_output);
}

// Stored values and drawn points are emptied together, so the chart does not go on showing curves
// that m_curves no longer holds.
void CPatternErrViewerDlg::ResetSeriesData() {
  m_curves = SPatternCurves();
  m_targetCurve->clear();
  m_currentCurve->clear();
}

void CPatternErrViewerDlg::UpdateLessonButtons() {
  const bool open = IsLessonChoiceOpen(m_doc.LessonEditor());
  m_trainingRadio->setEnabled(open);
  m_netErrorRadio->setEnabled(open);
}

void CPatternErrViewerDlg::UpdateScrollBar() {
  // Kept as a member because Scroll uses its page size for the next step.
  m_bar = ScrollBarFor(m_range, m_count);
  // Qt's bar counts thumb positions; a Windows bar ends page - 1 further.
  const QSignalBlocker blocker(m_scrollBar);
  // With min 0, max 99 and page 10 the thumb runs from 0 to 90, and at 90 it covers 90 to 99. The
  // std::max keeps the end from falling below min when the page is longer than the bar: page 200
  // would give -100.
  m_scrollBar->setRange(int(m_bar.min), int(std::max(m_bar.min, m_bar.max - m_bar.page + 1)));
  m_scrollBar->setPageStep(int(m_bar.page));
  m_scrollBar->setSingleStep(1);
  // Qt turns the slider position into the value after a scroll action's handler returns, so the
  // position must be corrected too, or the bar would follow the raw action instead of the range.
  m_scrollBar->setSliderPosition(int(m_bar.pos));
  m_scrollBar->setValue(int(m_bar.pos));
  m_scrollBar->setEnabled(m_count > 0 && (m_bar.leftEnabled || m_bar.rightEnabled));
  m_fullLessonButton->setEnabled(m_bar.fullLessonEnabled);
}

void CPatternErrViewerDlg::RefreshGraph() {
  // Returning here leaves curves, axes and export buttons as they were. A caller that changes
  // state while the window is hidden therefore needs another RefreshGraph once it is shown.
  if (!m_shown || !m_ready)
    return;
  // Holds back painting so that the emptied chart is not seen between the old and the new curves.
  // A return added further down would have to switch updates on again first.
  m_chartView->setUpdatesEnabled(false);
  ResetSeriesData();
  m_curvesDrawn = false;
  // When the read fails, the curves stay empty, the axes keep their ranges and m_curvesDrawn stays
  // false, which disables both export buttons below.
  if (m_lesson && ReadPatternCurves(*m_lesson, m_output, m_range, m_curves)) {
    m_count = m_lesson->GetSize();
    m_curvesDrawn = true;
    DrawCurves();
    // Widening instead of replacing keeps the y scale steady while scrolling: values from 0.2 to
    // 0.6 followed by 0.4 to 0.9 give limits of 0.2 to 0.9. OnYRangeFit starts them afresh.
    if (!m_curves.numbers.empty())
      m_yLimits.Widen(m_curves.min, m_curves.max);
    double low = 0.0;
    double high = 1.0;
    m_yLimits.AxisRange(low, high);
    // With min above max there is no usable range, and the y axis keeps its present one.
    if (m_yLimits.GetMin() <= m_yLimits.GetMax()) {
      if (high <= low) { // a flat curve: give the axis some height
        // A curve that is 0.7 throughout gets an axis from 0.2 to 1.2.
        low -= 0.5;
        high += 0.5;
      }
      m_yAxis->setRange(low, high);
    }
    m_xAxis->setRange(double(m_range.from), double(m_range.to));
    // Ticks start at the first pattern in view: from 37 with an interval of 10 they fall on 37,
    // 47, 57.
    m_xAxis->setTickAnchor(double(m_range.from));
    m_xAxis->setTickInterval(NiceTickInterval(double(m_range.to - m_range.from), 1.0));
  }
  m_chartView->setUpdatesEnabled(true);
  m_chartView->update();
  m_exportGraphButton->setEnabled(IsExportGraphEnabled());
  m_exportValidationButton->setEnabled(IsExportValidationEnabled());
}

void CPatternErrViewerDlg::DrawCurves() {
  // Remembered so that OnPlotAreaChanged can tell whether a new layout really needs another
  // reduction.
  m_drawnColumns = PlotColumns();
  const double from = double(m_range.from), to = double(m_range.to);
  for (QLineSeries *curve : {m_targetCurve, m_currentCurve}) {
    const bool target = curve == m_targetCurve;
    // Without recorded outputs there are no current values to reduce, so the blue curve is emptied
    // and only the target is drawn.
    if (!target && !m_curves.withCurrents) {
      curve->clear();
      continue;
    }
    ReduceToColumns(m_curves.numbers, target ? m_curves.targets : m_curves.currents, from, to,
                    m_drawnColumns, m_drawnScratch);
    QList<QPointF> points;
    points.reserve(qsizetype(m_drawnScratch.size()));
    for (const SCurvePoint &p : m_drawnScratch)
      points.append(QPointF(p.x, p.y));
    // Replacing the points in one call makes the chart update once and not for each point.
    curve->replace(points);
  }
}

int CPatternErrViewerDlg::PlotColumns() const {
  const double width = m_chart->plotArea().width();
  // A width of 640.2 counts as 641 columns; below one pixel the chart has no layout yet and the
  // default is taken.
  return width >= 1.0 ? int(std::ceil(width)) : kDefaultPlotColumns;
}

void CPatternErrViewerDlg::OnPlotAreaChanged() {
  // A change of height alone leaves the column count equal and costs nothing. Otherwise the values
  // already in m_curves are reduced again, without reading the lesson.
  if (!m_curvesDrawn || PlotColumns() == m_drawnColumns)
    return;
  DrawCurves();
}

bool CPatternErrViewerDlg::IsExportGraphEnabled() const {
  return m_curvesDrawn && m_count > 0;
}

bool CPatternErrViewerDlg::IsExportValidationEnabled() const {
  // The curves can be exported with targets alone, but this export also writes the recorded
  // outputs, so those must be valid.
  return IsExportGraphEnabled() && m_lesson && m_lesson->AreCurrentOutputsValid();
}

bool CPatternErrViewerDlg::IsLessonChoiceEnabled() const { return m_trainingRadio->isEnabled(); }

bool CPatternErrViewerDlg::IsFullLessonEnabled() const {
  return m_fullLessonButton->isEnabled();
}

void CPatternErrViewerDlg::OnSelChangeOutput() {
  m_output = m_outputList->currentIndex();
  // The limits belong to the column shown before, whose values may lie in quite another range.
  m_yLimits.Reset();
  RefreshGraph();
}

void CPatternErrViewerDlg::OnLessonsChanged() {
  // m_lesson is a plain pointer from the last reload and may be out of date after a change of
  // lessons, so nothing here reads through it before ReloadLesson has chosen anew.
  ResetSeriesData();
  UpdateLessonButtons();
  ReloadLesson();
}

void CPatternErrViewerDlg::ChooseLesson(int lessonChoice) {
  // Any value other than 1 means the training lesson.
  m_lessonChoice = lessonChoice == 1 ? 1 : 0;
  // Needed for callers other than the radio buttons, which would otherwise show the former choice.
  m_trainingRadio->setChecked(m_lessonChoice == 0);
  m_netErrorRadio->setChecked(m_lessonChoice == 1);
  ReloadLesson();
}

//===----------------------------------------------------------------------===//
// The range
//===----------------------------------------------------------------------===//

void CPatternErrViewerDlg::WriteFields() {
  m_fromEdit->setText(QString::number(m_range.from));
  m_toEdit->setText(QString::number(m_range.to));
  // This also overwrites a rate that was typed but not accepted with the one in force.
  m_updateRateEdit->setText(QString::number(m_updateRateMs));
}

bool CPatternErrViewerDlg::ApplyTypedRange() {
  const SPatternRange old = m_range;
  // Keeps RefreshGraph from drawing until the typed range is settled, also if one is requested
  // while the message box is open. Both ways out must set it again, and on success that has to
  // happen before the redraw.
  m_ready = false;
  SPatternRange typed;
  const bool read = ReadNumber(m_fromEdit, typed.from) && ReadNumber(m_toEdit, typed.to);
  if (read && IsValidTypedRange(typed, m_count)) {
    m_range = typed;
    m_ready = true;
    UpdateScrollBar();
    RefreshGraph();
    return true;
  }
  GetUiService().MessageBox("Invalid Value entered!", "Error", MB_OK | MB_ICONERROR);
  m_range = old;
  WriteFields();
  m_ready = true;
  return false;
}

void CPatternErrViewerDlg::OnFullLesson() {
  m_range = FullRange(m_count);
  UpdateScrollBar();
  RefreshGraph();
  WriteFields();
  m_toEdit->setFocus();
}

void CPatternErrViewerDlg::OnYRangeFit() {
  // After the reset only the patterns now in view widen the limits, so the axis closes in on them.
  m_yLimits.Reset();
  RefreshGraph();
}

void CPatternErrViewerDlg::SetRange(const SPatternRange &range) {
  // Taken as given, without the check that ApplyTypedRange makes, so the caller must pass a range
  // that fits the lesson. The y limits are kept and may widen in the redraw.
  m_range = range;
  m_ready = true;
  WriteFields();
  UpdateScrollBar();
  RefreshGraph();
}

void CPatternErrViewerDlg::Scroll(EScrollAction action, int64_t position) {
  // The page size is that of the last UpdateScrollBar, which is why a change of range has to be
  // followed by that call.
  m_range = ScrollRange(m_range, action, m_bar.page, position, m_count);
  UpdateScrollBar();
  RefreshGraph();
  WriteFields();
}

void CPatternErrViewerDlg::OnScrollAction(int action) {
  switch (action) {
  case QAbstractSlider::SliderSingleStepAdd:
    Scroll(EScrollAction::lineRight);
    break;
  case QAbstractSlider::SliderPageStepAdd:
    Scroll(EScrollAction::pageRight);
    break;
  case QAbstractSlider::SliderToMaximum:
    Scroll(EScrollAction::rightEnd);
    break;
  case QAbstractSlider::SliderSingleStepSub:
    Scroll(EScrollAction::lineLeft);
    break;
  case QAbstractSlider::SliderPageStepSub:
    Scroll(EScrollAction::pageLeft);
    break;
  case QAbstractSlider::SliderToMinimum:
    Scroll(EScrollAction::leftEnd);
    break;
  case QAbstractSlider::SliderMove:
    // At this moment sliderPosition already holds the dragged place, while value is still the old
    // one.
    Scroll(EScrollAction::thumb, m_scrollBar->sliderPosition());
    break;
  default:
    break;
  }
}

void CPatternErrViewerDlg::ZoomByWheel(int delta) {
  if (!m_lesson || m_count <= 0)
    return;
  m_range = ZoomRange(m_range, delta, m_count);
  m_ready = true;
  WriteFields();
  UpdateScrollBar();
  RefreshGraph();
}

void CPatternErrViewerDlg::PageByWheel(int delta) {
  const SPatternRange old = m_range;
  // The remainder is kept between calls as paging state. Without a lesson the count passed is 0,
  // whatever m_count holds.
  m_range = PageRange(m_range, delta, m_wheelRemainder, m_lesson ? m_count : 0);
  // A small wheel movement may leave the range as it is, and then no redraw is spent on it.
  if (m_range == old)
    return;
  m_ready = true;
  WriteFields();
  UpdateScrollBar();
  RefreshGraph();
}

bool CPatternErrViewerDlg::eventFilter(QObject *watched, QEvent *event) {
  if (watched == m_chartView->viewport() && event->type() == QEvent::Wheel) {
    auto *wheel = static_cast<QWheelEvent *>(event);
    const QPoint delta = wheel->angleDelta();
    // Both directions are looked at separately, so one event can zoom and page. Vertical movement
    // without Ctrl changes nothing here.
    if (delta.y() != 0 && (wheel->modifiers() & Qt::ControlModifier))
      ZoomByWheel(delta.y());
    if (delta.x() != 0)
      PageByWheel(-delta.x()); // a tilt to the right shows later patterns
  }
  // The event is passed on and not swallowed, so the chart view still receives it.
  return QDialog::eventFilter(watched, event);
}

void CPatternErrViewerDlg::OnUpdateRateEdited(const QString &text) {
  if (text.trimmed().isEmpty())
    return; // the user is still typing
  // A text that gives no valid rate leaves the last one in force. The rate is only stored here for
  // GetUpdateRateMs; the window runs no timer of its own.
  if (std::optional<double> rate = ReadField(m_updateRateEdit, UpdateRateRule()))
    m_updateRateMs = int(*rate);
}

//===----------------------------------------------------------------------===//
// Exports
//===----------------------------------------------------------------------===//

bool CPatternErrViewerDlg::ExportGraph(const std::string &path, std::string *failure) {
  if (m_range.to < m_range.from || m_count <= 0) {
    if (failure)
      *failure = "there are no patterns in view";
    return false;
  }
  // Writes the values in m_curves, not the reduced points on the chart, so they must be up to
  // date; OnExportGraph redraws first for that reason.
  return ExportPatternCurves(path, m_curves, failure);
}

bool CPatternErrViewerDlg::ExportValidation(const std::string &path, int64_t maxColumns,
                                            std::string *failure) {
  if (!m_lesson) {
    if (failure)
      *failure = "no lesson is shown";
    return false;
  }
  // Takes the whole lesson, whatever range is in view.
  return ExportPatternValidation(*m_lesson, path, maxColumns, failure);
}

void CPatternErrViewerDlg::OnExportGraph() {
  RefreshGraph();
  RunExportDialog(
      m_lastExportPath, m_workingFolder,
      [this](const std::string &path, std::string &failure) {
        return ExportGraph(path, &failure);
      },
      "Graph export error");
}

void CPatternErrViewerDlg::OnExportValidation() {
  RefreshGraph();
  RunExportDialog(
      m_lastExportPath, m_workingFolder,
      [this](const std::string &path, std::string &failure) {
        // Runs with the path already known, so the column limit is asked for after the file was
        // chosen.
        const int64_t bound = m_lesson ? ValidationColumnBound(*m_lesson) : 0;
        const int64_t columns =
            m_maxColumnsAsker ? m_maxColumnsAsker(bound)
                              : CCSVMaxExportColsDlg::Ask(bound, QApplication::activeWindow());
        return ExportValidation(path, columns, &failure);
      },
      "Validation export error");
}

//===----------------------------------------------------------------------===//
// On and off screen
//===----------------------------------------------------------------------===//

void CPatternErrViewerDlg::SetShown(bool shown) {
  // Set before the observer is called, so that an observer asking for a redraw gets one. Nothing
  // is drawn here.
  m_shown = shown;
  if (m_shownObserver)
    m_shownObserver(isVisible() && !isMinimized());
}

void CPatternErrViewerDlg::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  SetShown(true);
}

void CPatternErrViewerDlg::hideEvent(QHideEvent *event) {
  QDialog::hideEvent(event);
  SetShown(false);
}

void CPatternErrViewerDlg::resizeEvent(QResizeEvent *event) {
  QDialog::resizeEvent(event);
  // Sizes set before the window is up, such as the one in BuildControls, must not count as being
  // shown.
  if (m_initialised && isVisible())
    SetShown(width() > 0 && height() > 0 && !isMinimized());
}

void CPatternErrViewerDlg::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  // Minimising and restoring change the window state and need not hide the window, so they are
  // followed here; while minimised, RefreshGraph skips its work.
  if (m_initialised && event->type() == QEvent::WindowStateChange)
    SetShown(isVisible() && !isMinimized());
}

void CPatternErrViewerDlg::closeEvent(QCloseEvent *event) {
  // The window only hides (it is kept for the next show), but the close is
  // accepted: the application's quit closes every window and gives up when
  // one refuses.
  hide();
  event->accept();
}
