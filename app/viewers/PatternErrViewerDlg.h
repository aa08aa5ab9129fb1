//===- PatternErrViewerDlg.h - The pattern error viewer ---------*- C++ -*-===//
//
// CPatternErrViewerDlg draws, pattern by pattern, the target value of one
// output column of a lesson (red) and the output the net produced for that
// pattern when the lesson's outputs were last recorded (blue). The user picks
// the lesson (training or net-error lesson), the output column and the range
// of patterns (typed, by the scroll bar, Ctrl + wheel zoom, horizontal wheel
// paging), fits the y axis to the values seen and exports the curves or the
// whole lesson with its recorded outputs as CSV files. The arithmetic lives
// in PatternRange.h and PatternErrorData.h; this window shows and forwards.
// Closing hides it; it lives as long as the document.
//
// The chart is given each curve reduced to the plot's pixel columns
// (ReduceToColumns), never every pattern: a range of 100,000 patterns costs
// a redraw no more than one as wide as the plot.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "app/viewers/ErrorCurveColumns.h"
#include "app/viewers/PatternErrorData.h"
#include "app/viewers/PatternRange.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CKelvanorDoc;
class CLesson;
class QChart;
class QChartView;
class QComboBox;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QValueAxis;

/// The pattern error viewer window (see the file comment).
class CPatternErrViewerDlg : public QDialog {
  Q_OBJECT

public:
  /// Asks for the validation export's column limit, offering 0..\p bound
  /// and starting at \p bound; returns the value however the dialog closed.
  using MaxColumnsAsker = std::function<int64_t(int64_t bound)>;

  /// The viewer of \p doc's lessons (the document must outlive it). The
  /// window starts hidden and initialised (a lesson loaded, full range).
  explicit CPatternErrViewerDlg(CKelvanorDoc &doc, QWidget *parent = nullptr);
  ~CPatternErrViewerDlg() override;

  /// Chooses the shown lesson again; resets the range, the y limits and the
  /// output choice, refills the output list and redraws.
  void ReloadLesson();
  /// Sets the scroll bar and "Full Lesson" from the range.
  void UpdateScrollBar();
  /// Recomputes both curves for the range and redraws (only while shown and
  /// ready).
  void RefreshGraph();
  /// Empties the stored curves.
  void ResetSeriesData();
  /// Enables the lesson choice unless the editor's current lesson is its
  /// net-error lesson.
  void UpdateLessonButtons();
  /// Fills the output list with the output column names of the shown lesson.
  void RefillOutputList();
  /// Takes the chosen output column, resets the y limits, redraws.
  void OnSelChangeOutput();
  /// Writes the curves in view as a CSV file. False when the range or the
  /// lesson is empty or the file was not written.
  bool ExportGraph(const std::string &path, std::string *failure = nullptr);
  /// Writes the shown lesson with its recorded outputs as a raw CSV table,
  /// at most \p maxColumns values per line (0: whole rows).
  bool ExportValidation(const std::string &path, int64_t maxColumns,
                        std::string *failure = nullptr);
  /// The document's lessons changed: empties the curves, updates the lesson
  /// choice and reloads.
  void OnLessonsChanged();

  //===--------------------------------------------------------------------===//
  // The controls' actions (also for tests and the script commands)
  //===--------------------------------------------------------------------===//

  /// "Apply": takes the typed range, or shows "Invalid Value entered!" and
  /// restores the old range. \returns whether the range was taken.
  bool ApplyTypedRange();
  /// "Full Lesson".
  void OnFullLesson();
  /// "Y Range Fit".
  void OnYRangeFit();
  /// A radio button: 0 training lesson, 1 net-error lesson.
  void ChooseLesson(int lessonChoice);
  /// A scroll bar action; \p position is the thumb position for thumb moves.
  void Scroll(EScrollAction action, int64_t position = 0);
  /// Ctrl + mouse wheel: zooms the range by \p delta (120 per notch).
  void ZoomByWheel(int delta);
  /// Horizontal mouse wheel: pages the range by \p delta (112 per page).
  void PageByWheel(int delta);
  /// "Export Graph..." and "Export Validation..." through the save dialog.
  void OnExportGraph();
  void OnExportValidation();

  /// Sets the range and the y limits directly (script commands), then
  /// UpdateScrollBar and RefreshGraph.
  void SetRange(const SPatternRange &range);

  /// Replaces the dialog that asks for the validation export's column limit
  /// ("Maximum number of columns for I/O data sets"; empty: that dialog).
  void SetMaxColumnsAsker(MaxColumnsAsker asker) { m_maxColumnsAsker = std::move(asker); }
  void SetWorkingFolder(const std::string &folder) { m_workingFolder = folder; }
  /// Called whenever the window goes on or off screen.
  void SetShownObserver(std::function<void(bool)> observer) { m_shownObserver = std::move(observer); }

  const SPatternRange &GetRange() const { return m_range; }
  int64_t GetPatternCount() const { return m_count; }
  int GetMonitoredOutput() const { return m_output; }
  int GetLessonChoice() const { return m_lessonChoice; }
  CLesson *GetShownLesson() const { return m_lesson; }
  const SPatternCurves &GetCurves() const { return m_curves; }
  const CPatternYLimits &GetYLimits() const { return m_yLimits; }
  const SScrollBarState &GetScrollBarState() const { return m_bar; }
  const std::string &GetLastExportPath() const { return m_lastExportPath; }
  /// The update rate in milliseconds ("Update rate:").
  int GetUpdateRateMs() const { return m_updateRateMs; }
  /// On screen: shown and not minimised.
  bool IsShown() const { return m_shown; }
  bool IsInitialised() const { return m_initialised; }
  bool IsExportGraphEnabled() const;
  bool IsExportValidationEnabled() const;
  bool IsLessonChoiceEnabled() const;
  bool IsFullLessonEnabled() const;
  QChart *GetChart() const { return m_chart; }
  /// The "From:" and "To:" edits and the output list (for tests).
  QLineEdit *FromEdit() const { return m_fromEdit; }
  QLineEdit *ToEdit() const { return m_toEdit; }
  QComboBox *OutputList() const { return m_outputList; }
  QScrollBar *ScrollBar() const { return m_scrollBar; }

protected:
  void showEvent(QShowEvent *event) override;
  void hideEvent(QHideEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void BuildControls();
  void SetShown(bool shown);
  /// Writes range and update rate into the edits.
  void WriteFields();
  void OnScrollAction(int action);
  /// Gives the chart the stored curves, reduced to the plot's width.
  void DrawCurves();
  /// Follows a new plot width (the reduced curves' column count).
  void OnPlotAreaChanged();
  /// The plot's width in pixel columns (at least 1; 600 before a layout).
  int PlotColumns() const;
  void OnUpdateRateEdited(const QString &text);

  CKelvanorDoc &m_doc;
  SPatternRange m_range;
  int64_t m_count = 0;
  int m_output = -1;
  int m_lessonChoice = 0;
  int16_t m_wheelRemainder = 0;
  bool m_ready = false;
  bool m_shown = false;
  bool m_initialised = false;
  bool m_curvesDrawn = false;
  CLesson *m_lesson = nullptr;
  CPatternYLimits m_yLimits;
  SPatternCurves m_curves;
  /// The column count the curves were last reduced to, and the scratch of
  /// DrawCurves.
  int m_drawnColumns = 0;
  std::vector<SCurvePoint> m_drawnScratch;
  SScrollBarState m_bar;
  int m_updateRateMs = 100;
  std::string m_lastExportPath;
  std::string m_workingFolder;
  MaxColumnsAsker m_maxColumnsAsker;
  std::function<void(bool)> m_shownObserver;

  QChart *m_chart = nullptr;
  QChartView *m_chartView = nullptr;
  QValueAxis *m_xAxis = nullptr;
  QValueAxis *m_yAxis = nullptr;
  QLineSeries *m_targetCurve = nullptr;
  QLineSeries *m_currentCurve = nullptr;
  QComboBox *m_outputList = nullptr;
  QRadioButton *m_trainingRadio = nullptr;
  QRadioButton *m_netErrorRadio = nullptr;
  QScrollBar *m_scrollBar = nullptr;
  QLineEdit *m_fromEdit = nullptr;
  QLineEdit *m_toEdit = nullptr;
  QLineEdit *m_updateRateEdit = nullptr;
  QPushButton *m_fullLessonButton = nullptr;
  QPushButton *m_exportGraphButton = nullptr;
  QPushButton *m_exportValidationButton = nullptr;
};
