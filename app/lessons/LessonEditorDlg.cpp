//===- LessonEditorDlg.cpp - The "Lesson Editor" window -------------------===//
//
// Controls, menu, refresh and commit of the window. The commands of its
// buttons and menu are in LessonEditorCommands.cpp.
//
//===----------------------------------------------------------------------===//

#include "app/lessons/LessonEditorDlg.h"

#include "app/widgets/CSVMaxExportColsDlg.h"
#include "app/widgets/DialogHelp.h"
#include "app/common/DontShowAgainDlg.h"
#include "app/common/Hints.h"
#include "app/widgets/SpinArrows.h"
#include "core/NeuronNet.h"
#include "document/KelvanorDoc.h"
#include "lessons/InOutNameSet.h"
#include "lessons/InOutSet.h"
#include "lessons/Lesson.h"
#include "lessons/LessonEditor.h"
#include "platform/UiService.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <mutex>

namespace {

using Lock = std::lock_guard<CCriticalSection>;
using EditorLock = std::lock_guard<CLessonEditorLock>;

/// Paints the cells of \p grid from its palette: the fixed rows (the
/// "fixedRows" property) as buttons, the editable ones as fields. Run again
/// whenever the palette changes, so that the cells follow the look.
void PaintCells(QTableWidget *grid) {
  // A grid whose "fixedRows" property was never set gives 0 here, so all its cells are painted as
  // editable fields until SetFixedRows has run.
  const int fixedRows = grid->property("fixedRows").toInt();
  const QPalette &palette = grid->palette();
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c)
      if (QTableWidgetItem *item = grid->item(r, c)) {
        // Row 0 holds the names and row 1 the values: with one fixed row the names look like
        // buttons and the values like fields, with two both rows look like buttons.
        const bool fixed = r < fixedRows;
        item->setBackground(fixed ? palette.button() : palette.base());
        item->setForeground(fixed ? palette.buttonText() : palette.text());
      }
}

/// A grid that can end its in-place edit on demand. Tab and Shift+Tab go
/// on to the window's other controls (the arrow keys move between cells),
/// so that a keyboard user is not held in the grid.
class CLessonGrid : public QTableWidget {
public:
  // The two rows and ten columns are only a starting shape. ShowNames and ShowValues set the real
  // size from the lesson on each refresh.
  explicit CLessonGrid(QWidget *parent) : QTableWidget(2, 10, parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(50);
    // closeEditor relies on this as well: with Tab navigation on, the item view's
    // focusNextPrevChild would move to another cell instead of to the next control.
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    // These triggers open an editor only in cells whose flags include ItemIsEditable. SetFixedRows
    // decides which those are.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  }
  /// Commits and closes the cell editor that is open, if any.
  void EndEdit() {
    // While an editor is open, the item still holds the text from before the edit. Code that reads
    // the items has to call this first or it misses what was just typed.
    if (state() != QAbstractItemView::EditingState)
      return;
    // The open editor, whether or not it has the focus (a button clicked
    // elsewhere may not have taken it).
    QWidget *editor = indexWidget(currentIndex());
    // When the current cell has no editor, the widget with the focus is taken, but only if it lies
    // inside this grid. A focused control elsewhere in the window must not be committed as a cell.
    if (!editor) {
      editor = QApplication::focusWidget();
      if (!editor || !isAncestorOf(editor))
        return;
    }
    // The commit has to come first: it copies the editor's text into the item, while closing drops
    // the editor together with its text. NoHint keeps the view from opening another cell's editor
    // and leaves the focus in the grid.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }

protected:
  /// Tab or Shift+Tab in a cell's editor commits the cell and goes on to the
  /// window's next or previous control, as Tab does outside an editor
  /// (the item view would open the next cell's editor instead).
  void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override {
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    const bool previous = hint == QAbstractItemDelegate::EditPreviousItem;
    // The base class gets NoHint in place of the two Tab hints, so it closes the editor without
    // moving to a neighbouring cell. Other hints pass through unchanged.
    QTableWidget::closeEditor(editor, next || previous ? QAbstractItemDelegate::NoHint : hint);
    // By now the editor is closed, so the focus moves on from the grid itself: forward when next
    // is true, backward for Shift+Tab.
    if (next || previous)
      QTableWidget::focusNextPrevChild(next);
  }
  void changeEvent(QEvent *event) override {
    // Repainting sets brushes on the items and leaves the grid's own palette alone, so it does not
    // raise another PaletteChange.
    QTableWidget::changeEvent(event);
    // A new look (Application Look) brings a new palette.
    if (event->type() == QEvent::PaletteChange)
      PaintCells(this);
  }
};

// For display only. Bytes that are no valid UTF-8 turn into replacement characters and cannot be
// recovered from the result, which is why names keep their bytes beside the text.
QString Text(const std::string &text) { return QString::fromUtf8(text); }

/// The bytes a name commits: \p shown, the bytes the name was shown from,
/// while \p text is still what they show as (a name that is no UTF-8, read
/// from a Latin-1 file, shows with replacement characters, and committing
/// that text would change a name nobody edited); otherwise \p text.
std::string CommitShownText(const QString &text, const QVariant &shown) {
  // A cell or field that was never filled with a name has no kept bytes, and its text is taken as
  // it stands.
  if (shown.isValid()) {
    const QByteArray bytes = shown.toByteArray();
    // The kept bytes are decoded again and compared with the text. The bytes "caf" plus 0xE9 show
    // as "caf" and a replacement character: while the text still reads so, the original four bytes
    // are returned. Once the user types another name, the comparison fails and the typed text is
    // committed as UTF-8.
    if (QString::fromUtf8(bytes) == text)
      return bytes.toStdString();
  }
  return text.toStdString();
}

/// The role of a name cell that keeps the bytes it was shown from.
constexpr int kShownBytesRole = Qt::UserRole + 1;
/// The property of a name field that keeps the bytes it was shown from.
constexpr const char *kShownBytesProperty = "shownBytes";

/// The name cell (\p row, \p column) commits ("" when it holds none); the
/// cell stands for those bytes from then on.
std::string CommitCellText(QTableWidget *grid, int row, int column) {
  QTableWidgetItem *item = grid->item(row, column);
  // SetFixedRows normally gives each cell an item, but a row or column added since then has none.
  // It counts as an empty name.
  if (!item)
    return std::string();
  std::string text = CommitShownText(item->text(), item->data(kShownBytesRole));
  // Without this step an edited cell would go on being compared with the bytes of the old name,
  // and typing the old display text again would bring those bytes back.
  item->setData(kShownBytesRole, QByteArray::fromStdString(text));
  return text;
}

/// Shows the name \p text in \p field and keeps its bytes with it.
void ShowName(QLineEdit *field, const std::string &text) {
  field->setText(Text(text));
  // The bytes are renewed on each show. If they stayed behind from an earlier pattern or lesson,
  // CommitName would compare the field with a name that is no longer the one on display.
  field->setProperty(kShownBytesProperty, QByteArray::fromStdString(text));
}

/// The name \p field commits (as CommitCellText does for a cell).
std::string CommitName(QLineEdit *field) {
  // The field commits all names through the same comparison as a cell, so a name that was only
  // looked at is written back byte for byte.
  std::string text = CommitShownText(field->text(), field->property(kShownBytesProperty));
  field->setProperty(kShownBytesProperty, QByteArray::fromStdString(text));
  return text;
}

QTableWidgetItem *SetCell(QTableWidget *grid, int row, int column, const QString &text) {
  // An existing item is reused, so its flags, colours and data roles survive a new text. A caller
  // that shows a name or a number has to renew the matching role itself, as ShowNames and
  // SetValueCell do. A new item belongs to the grid once setItem has taken it.
  QTableWidgetItem *item = grid->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    grid->setItem(row, column, item);
  }
  item->setText(text);
  return item;
}

/// The role of a value cell that keeps the number it was shown with.
constexpr int kShownValueRole = Qt::UserRole;

/// Shows \p value in cell (\p row, \p column) and keeps it with the cell.
void SetValueCell(QTableWidget *grid, int row, int column, double value) {
  // The double is kept next to its text because the text alone need not read back as exactly the
  // same number.
  SetCell(grid, row, column, Text(FormatGridValue(value)))->setData(kShownValueRole, value);
}

/// The number cell (\p row, \p column) commits (CommitGridValue); the cell
/// keeps it as the value its text stands for from then on, so that a later
/// edit back to the first text takes what was typed.
double CommitCellValue(QTableWidget *grid, int row, int column) {
  QTableWidgetItem *item = grid->item(row, column);
  // A cell without an item has no shown number to fall back on, so it is read as empty text.
  if (!item)
    return ParseGridValue("");
  const QVariant shown = item->data(kShownValueRole);
  // CommitGridValue gets the text and the number it was shown with. Blank cells made by
  // SetFixedRows carry no such number and pass nullopt, which leaves only the text to go by.
  const double value = CommitGridValue(
      item->text().toStdString(), shown.isValid() ? std::optional(shown.toDouble()) : std::nullopt);
  item->setData(kShownValueRole, value);
  return value;
}

QLabel *MultiLineLabel(const char *text, QWidget *parent) {
  // The dialog's captions break with CR; Qt breaks with LF.
  return new QLabel(QString(text).replace('\r', '\n'), parent);
}

} // namespace

//===----------------------------------------------------------------------===//
// Construction
//===----------------------------------------------------------------------===//

CLessonEditorDlg::CLessonEditorDlg(CLessonEditor &editor, CKelvanorDoc *doc, QWidget *parent)
    : QDialog(parent), m_editor(editor), m_doc(doc) {
  // The editor is held by reference and has to outlive the window, since even the destructor still
  // calls it.
  SetDialogHelpId(this, 133);
  setWindowTitle("Lesson Editor");
  setModal(false);
  // The callback captures this, so it must not be called after the window is gone. It opens a box
  // only for hints that ShouldShowHint still lets through.
  m_showHint = [this](int hint) {
    if (ShouldShowHint(hint))
      ShowHintBox(hint, {}, this);
  };
  // The order matters. BuildMenu needs the layout that BuildControls creates, ConnectHandlers
  // needs the finished controls, and WatchWheel walks the child widgets just once, so they all
  // have to exist by then. The editor learns of the window last, when calls such as UpdateView
  // find each control in place.
  BuildControls();
  BuildMenu();
  ConnectHandlers();
  WatchWheel(this);
  m_editor.SetView(this);
}

// Clearing the view keeps the editor from calling back into a destroyed window.
CLessonEditorDlg::~CLessonEditorDlg() { m_editor.SetView(nullptr); }

void CLessonEditorDlg::InitWindow() {
  for (QTableWidget *grid : {m_inputGrid, m_outputGrid}) {
    grid->setRowCount(2);
    grid->setColumnCount(10);
  }
  // setChecked does not emit clicked, the signal the handlers of these buttons are connected to,
  // so setting the start state runs no command.
  m_recordActivations->setChecked(true);
  m_setManually->setChecked(false);
  // UpdateControlStates asks the editor for its states, so the editor's own window state has to be
  // initialised before it.
  m_editor.InitWindowState();
  UpdateControlStates();
}

// Creates the controls from top to bottom and connects nothing; ConnectHandlers does that later.
// The captions and texts set here are start values, and UpdateView fills in those that depend on
// the lesson.
void CLessonEditorDlg::BuildControls() {
  auto *top = new QVBoxLayout(this);
  top->setSpacing(6);

  // Lesson numbers.
  auto *numbers = new QHBoxLayout;
  // Builds one caption, number and arrow pair. The label and the arrows come back through the
  // reference parameters into the members, and ShowLessonNumbers later replaces the starting "1".
  auto addNumber = [&](const char *caption, QLabel *&value, CSpinArrows *&spin, const char *name,
                       const char *up, const char *down) {
    numbers->addWidget(MultiLineLabel(caption, this));
    value = new QLabel("1", this);
    value->setObjectName(QString(name) + "Text");
    value->setMinimumWidth(28);
    value->setFrameShape(QFrame::Panel);
    value->setFrameShadow(QFrame::Sunken);
    value->setAlignment(Qt::AlignCenter);
    numbers->addWidget(value);
    spin = new CSpinArrows(this);
    spin->setObjectName(QString(name) + "Spin");
    spin->SetArrowNames(up, down);
    numbers->addWidget(spin);
    numbers->addSpacing(10);
  };
  addNumber("Number of\rLessons:", m_lessonCount, m_lessonCountSpin, "lessonCount", "More lessons",
            "Fewer lessons");
  addNumber("Currently Edited\r(Training) Lesson:", m_currentLesson, m_currentLessonSpin,
            "currentLesson", "Next lesson", "Previous lesson");
  addNumber("Net Error\rLesson:", m_netErrLesson, m_netErrLessonSpin, "netErrLesson",
            "Next net error lesson", "Previous net error lesson");
  m_setManually = new QCheckBox("Set Manuall&y", this);
  m_setManually->setObjectName("setManually");
  numbers->addWidget(m_setManually);
  numbers->addStretch();
  top->addLayout(numbers);

  // Grids and the pattern spin beside them.
  auto *grids = new QGridLayout;
  auto *inputCaption = new QLabel("&Input data:", this);
  grids->addWidget(inputCaption, 0, 0);
  // Both grids have to be CLessonGrid objects even though the members are plain QTableWidget
  // pointers: ApplyValues casts them with static_cast, which does not check the type.
  m_inputGrid = new CLessonGrid(this);
  m_inputGrid->setObjectName("inputGrid");
  inputCaption->setBuddy(m_inputGrid);
  // A grid does not take its name from a label.
  m_inputGrid->setAccessibleName("Input data:");
  grids->addWidget(m_inputGrid, 1, 0);
  m_outputData = new QCheckBox("O&utput Data:", this);
  m_outputData->setObjectName("outputData");
  grids->addWidget(m_outputData, 2, 0);
  m_outputGrid = new CLessonGrid(this);
  m_outputGrid->setObjectName("outputGrid");
  m_outputGrid->setAccessibleName("Output Data:");
  grids->addWidget(m_outputGrid, 3, 0);
  // The height fits two rows, the frame on both sides and a horizontal scroll bar. With rows of 30
  // pixels, a frame of 1 and a bar of 16 that gives 60 + 2 + 16 = 78, so the bar does not cover
  // the values when a lesson has many columns.
  for (QTableWidget *grid : {m_inputGrid, m_outputGrid})
    grid->setFixedHeight(2 * grid->verticalHeader()->defaultSectionSize() + 2 * grid->frameWidth() +
                         grid->horizontalScrollBar()->sizeHint().height());
  m_patternSpin = new CSpinArrows(this, true);
  m_patternSpin->setObjectName("patternSpin");
  m_patternSpin->SetArrowNames("Next pattern", "Previous pattern");
  // The arrows span the three rows from the input grid down to the output grid, as one step
  // changes the contents of both.
  grids->addWidget(m_patternSpin, 1, 1, 3, 1);
  top->addLayout(grids);

  // The current pattern.
  auto *pattern = new QHBoxLayout;
  auto *patternNameCaption = new QLabel("Pattern Na&me:", this);
  pattern->addWidget(patternNameCaption);
  m_patternName = new QLineEdit(this);
  m_patternName->setObjectName("patternName");
  patternNameCaption->setBuddy(m_patternName);
  pattern->addWidget(m_patternName, 1);
  // The text is a placeholder that UpdateView replaces with "Pattern No:". The same goes for the
  // count label further on, which becomes for example "of 12".
  m_patternNoCaption = new QLabel("Static", this);
  m_patternNoCaption->setObjectName("patternNoCaption");
  pattern->addWidget(m_patternNoCaption);
  m_patternNumber = new QLineEdit(this);
  m_patternNumber->setObjectName("patternNumber");
  m_patternNoCaption->setBuddy(m_patternNumber);
  m_patternNumber->setFixedWidth(70);
  pattern->addWidget(m_patternNumber);
  m_ofCount = new QLabel("Static", this);
  m_ofCount->setObjectName("ofCount");
  m_ofCount->setMinimumWidth(70);
  pattern->addWidget(m_ofCount);
  m_patternComment = new QPushButton("Comment", this);
  m_patternComment->setObjectName("patternComment");
  // Two buttons of this window read "Comment", so each has its own accessible name for screen
  // readers.
  m_patternComment->setAccessibleName("Pattern Comment");
  pattern->addWidget(m_patternComment);
  top->addLayout(pattern);

  // Sync with net and the pattern buttons.
  auto *middle = new QHBoxLayout;
  auto *sync = new QGroupBox("Sync With Net", this);
  auto *syncLayout = new QGridLayout(sync);
  m_namesFromNet = new QPushButton("Names &from Net", sync);
  m_namesToNet = new QPushButton("Names &to Net", sync);
  // Both count fields take free text. PullFields checks them and hands the numbers to the editor;
  // typing alone does not resize the lesson.
  m_inputCount = new QLineEdit(sync);
  m_applyInputs = new QPushButton("Apply", sync);
  m_outputCount = new QLineEdit(sync);
  m_applyOutputs = new QPushButton("Apply", sync);
  m_editLockNames = new QPushButton("Edit/Loc&k Names", sync);
  m_namesFromNet->setObjectName("namesFromNet");
  m_namesToNet->setObjectName("namesToNet");
  m_inputCount->setObjectName("inputCount");
  m_applyInputs->setObjectName("applyInputs");
  m_outputCount->setObjectName("outputCount");
  m_applyOutputs->setObjectName("applyOutputs");
  m_editLockNames->setObjectName("editLockNames");
  // Both buttons read "Apply": a screen reader says which count each one
  // applies.
  m_applyInputs->setAccessibleName("Apply Number of Inputs");
  m_applyOutputs->setAccessibleName("Apply Number of Outputs");
  m_inputCount->setFixedWidth(70);
  m_outputCount->setFixedWidth(70);
  syncLayout->addWidget(m_namesFromNet, 0, 0);
  syncLayout->addWidget(m_namesToNet, 0, 1);
  auto *inputCountCaption = new QLabel("Number of In&puts:", sync);
  inputCountCaption->setBuddy(m_inputCount);
  syncLayout->addWidget(inputCountCaption, 1, 0);
  auto *inputs = new QHBoxLayout;
  inputs->addWidget(m_inputCount);
  inputs->addWidget(m_applyInputs);
  syncLayout->addLayout(inputs, 1, 1);
  auto *outputCountCaption = new QLabel("Number of &Outputs:", sync);
  outputCountCaption->setBuddy(m_outputCount);
  syncLayout->addWidget(outputCountCaption, 2, 0);
  auto *outputs = new QHBoxLayout;
  outputs->addWidget(m_outputCount);
  outputs->addWidget(m_applyOutputs);
  syncLayout->addLayout(outputs, 2, 1);
  syncLayout->addWidget(m_editLockNames, 3, 0, 1, 2);
  middle->addWidget(sync);
  auto *patternButtons = new QVBoxLayout;
  m_newPattern = new QPushButton("Ne&w Pattern", this);
  m_deletePattern = new QPushButton("&Delete Pattern", this);
  m_deleteAllPatterns = new QPushButton("Delete &All Patterns", this);
  m_newPattern->setObjectName("newPattern");
  m_deletePattern->setObjectName("deletePattern");
  m_deleteAllPatterns->setObjectName("deleteAllPatterns");
  patternButtons->addWidget(m_newPattern);
  patternButtons->addWidget(m_deletePattern);
  patternButtons->addWidget(m_deleteAllPatterns);
  patternButtons->addStretch();
  middle->addLayout(patternButtons);
  top->addLayout(middle);

  // The lesson's name.
  auto *lesson = new QHBoxLayout;
  auto *lessonNameCaption = new QLabel("Name of &Lesson:", this);
  lesson->addWidget(lessonNameCaption);
  m_lessonName = new QLineEdit(this);
  m_lessonName->setObjectName("lessonName");
  lessonNameCaption->setBuddy(m_lessonName);
  lesson->addWidget(m_lessonName, 1);
  m_lessonComment = new QPushButton("Comment", this);
  m_lessonComment->setObjectName("lessonComment");
  m_lessonComment->setAccessibleName("Lesson Comment");
  lesson->addWidget(m_lessonComment);
  top->addLayout(lesson);

  // Data to and from the net, recording.
  auto *runs = new QHBoxLayout;
  auto *toNet = new QGroupBox("Data to Net", this);
  auto *toNetLayout = new QGridLayout(toNet);
  m_thinkOnInput = new QPushButton("T&hink on Input", toNet);
  m_thinkOnNextInput = new QPushButton("Think on Ne&xt Input", toNet);
  m_thinkOnLesson = new QPushButton("Think on Le&sson", toNet);
  m_thinkOnLessonWinner = new QPushButton("Think on L. + Winne&r", toNet);
  m_thinkOnInput->setObjectName("thinkOnInput");
  m_thinkOnNextInput->setObjectName("thinkOnNextInput");
  m_thinkOnLesson->setObjectName("thinkOnLesson");
  m_thinkOnLessonWinner->setObjectName("thinkOnLessonWinner");
  toNetLayout->addWidget(m_thinkOnInput, 0, 0);
  toNetLayout->addWidget(m_thinkOnNextInput, 1, 0);
  toNetLayout->addWidget(m_thinkOnLesson, 0, 1);
  toNetLayout->addWidget(m_thinkOnLessonWinner, 1, 1);
  runs->addWidget(toNet);
  auto *fromNet = new QGroupBox("Data from Net", this);
  auto *fromNetLayout = new QVBoxLayout(fromNet);
  m_patternFromNet = new QPushButton("Pattern from &Net", fromNet);
  m_newPatternFromNet = new QPushButton("New Pattern from Net", fromNet);
  m_patternFromNet->setObjectName("patternFromNet");
  m_newPatternFromNet->setObjectName("newPatternFromNet");
  fromNetLayout->addWidget(m_patternFromNet);
  fromNetLayout->addWidget(m_newPatternFromNet);
  runs->addWidget(fromNet);
  top->addLayout(runs);

  auto *record = new QGroupBox("Record Lesson", this);
  auto *recordLayout = new QGridLayout(record);
  m_recordSwitch = new QCheckBox("Record one pattern e&very", record);
  m_recordSwitch->setObjectName("recordSwitch");
  m_recordInterval = new QLabel("1 Think Step(s)", record);
  m_recordInterval->setObjectName("recordInterval");
  m_recordInterval->setMinimumWidth(110);
  m_recordIntervalSpin = new CSpinArrows(record);
  m_recordIntervalSpin->setObjectName("recordIntervalSpin");
  m_recordIntervalSpin->SetArrowNames("More think steps per recorded pattern",
                                      "Fewer think steps per recorded pattern");
  m_recordTarget = new QLabel("To Lesson # ", record);
  m_recordTarget->setObjectName("recordTarget");
  m_recordTarget->setMinimumWidth(110);
  m_recordTargetSpin = new CSpinArrows(record);
  m_recordTargetSpin->setObjectName("recordTargetSpin");
  m_recordTargetSpin->SetArrowNames("Next lesson to record to", "Previous lesson to record to");
  // The two radio buttons share the group box as parent, which makes them exclude each other.
  // OnRecordingTypeRadio relies on that and looks at only one of them.
  m_recordActivations = new QRadioButton("Activations", record);
  m_recordOutputs = new QRadioButton("Outputs", record);
  m_recordActivations->setObjectName("recordActivations");
  m_recordOutputs->setObjectName("recordOutputs");
  recordLayout->addWidget(m_recordSwitch, 0, 0);
  recordLayout->addWidget(m_recordInterval, 0, 1);
  recordLayout->addWidget(m_recordIntervalSpin, 0, 2);
  recordLayout->addWidget(m_recordActivations, 0, 3);
  recordLayout->addWidget(m_recordTarget, 1, 1);
  recordLayout->addWidget(m_recordTargetSpin, 1, 2);
  recordLayout->addWidget(m_recordOutputs, 1, 3);
  // The empty fifth column takes up the spare width, which keeps the controls together on the
  // left.
  recordLayout->setColumnStretch(4, 1);
  top->addWidget(record);

  auto *bottom = new QHBoxLayout;
  bottom->addStretch();
  m_close = new QPushButton("&Close", this);
  m_close->setObjectName("close");
  // Although this is the default button, Enter typed in a field does not press it: keyPressEvent
  // handles that key before QDialog can.
  m_close->setDefault(true);
  bottom->addWidget(m_close);
  top->addLayout(bottom);
}

QAction *CLessonEditorDlg::AddMenuItem(QMenu *menu, int id, const char *text,
                                       void (CLessonEditorDlg::*handler)()) {
  // Wraps the member function in a lambda and passes it to the overload below, so that both kinds
  // of handler are registered in one place.
  return AddMenuItem(menu, id, text, [this, handler] { (this->*handler)(); });
}

QAction *CLessonEditorDlg::AddMenuItem(QMenu *menu, int id, const char *text,
                                       std::function<void()> handler) {
  QAction *action = menu->addAction(text);
  action->setObjectName(QString::number(id));
  // The handler is moved into the connection and lives as long as it does. All menu commands pass
  // through RunCommand, just like those of the buttons in ConnectHandlers.
  connect(action, &QAction::triggered, this,
          [this, handler = std::move(handler)] { RunCommand(handler); });
  // UpdateMenuStates and GetMenuAction find items only through this list. An action added to a
  // menu without it would not be enabled or disabled with the others.
  m_menuActions.emplace_back(id, action);
  return action;
}

void CLessonEditorDlg::BuildMenu() {
  m_menuBar = new QMenuBar(this);
  // The dialog's layout must already exist here; BuildControls created it with the window as its
  // parent.
  layout()->setMenuBar(m_menuBar);
  using D = CLessonEditorDlg;
  QMenu *files = m_menuBar->addMenu("Lesson Files");
  AddMenuItem(files, ID_LOAD_LESSON, "Load Current Lesson...", &D::OnLoadLesson);
  files->addSeparator();
  AddMenuItem(files, ID_APPEND_LESSON, "Append Lesson to Current Lesson...", &D::OnAppendLesson);
  files->addSeparator();
  AddMenuItem(files, ID_SAVE_LESSON, "&Save Current Lesson", &D::OnSaveLesson);
  AddMenuItem(files, ID_SAVE_LESSON_AS, "Save Current Lesson As...", &D::OnSaveLessonAs);
  files->addSeparator();
  AddMenuItem(files, ID_SAVE_ALL_LESSONS, "Save all Lessons", &D::OnSaveAllLessons);
  files->addSeparator();
  AddMenuItem(files, ID_SET_LESSON_PASSWORD, "Set Lesson Password (Encryption)...",
              &D::OnSetLessonPassword);
  AddMenuItem(files, ID_REMOVE_LESSON_PASSWORD, "Remove Lesson Password (Encryption)",
              &D::OnRemoveLessonPassword);

  QMenu *csv = m_menuBar->addMenu("Kelvanor CSV Files");
  AddMenuItem(csv, ID_EXPORT_LESSON, "&Export Current Lesson...", &D::OnExportLesson);
  AddMenuItem(csv, ID_IMPORT_LESSON, "&Import Current Lesson...", &D::OnImportLesson);

  QMenu *raw = m_menuBar->addMenu("Raw CSV Files");
  // The number selects the data: 0 for the whole lesson, 1 for its inputs, 2 for its outputs. The
  // inner lambda copies import and type, because the parameters are long gone by the time the user
  // picks the item.
  auto rawItem = [&](int id, const char *text, bool import, int type) {
    AddMenuItem(raw, id, text, [this, import, type] {
      if (import)
        OnImportLessonRaw(type);
      else
        OnExportLessonRaw(type);
    });
  };
  rawItem(ID_EXPORT_LESSON_RAW, "Export Current Lesson (Raw CSV) ...", false, 0);
  rawItem(ID_IMPORT_LESSON_RAW, "Import Current Lesson (Raw CSV) ...", true, 0);
  raw->addSeparator();
  rawItem(ID_EXPORT_LESSON_INPUTS_RAW, "Export Current Lesson Inputs (Raw CSV)...", false, 1);
  rawItem(ID_IMPORT_LESSON_INPUTS_RAW, "Import Current Lesson Inputs (Raw CSV)...", true, 1);
  raw->addSeparator();
  rawItem(ID_EXPORT_LESSON_OUTPUTS_RAW, "Export Current Lesson Outputs (Raw CSV)...", false, 2);
  rawItem(ID_IMPORT_LESSON_OUTPUTS_RAW, "Import Current Lesson Outputs (Raw CSV)...", true, 2);

  QMenu *images = m_menuBar->addMenu("Image Files");
  AddMenuItem(images, ID_READ_IMAGE, "Read Image File to Current Pattern Inputs...",
              &D::OnReadImage);

  QMenu *extras = m_menuBar->addMenu("&Extras");
  AddMenuItem(extras, ID_SPLIT_LESSON, "Split Current Lesson...", &D::OnSplitLesson);
  extras->addSeparator();
  AddMenuItem(extras, ID_FFT_ROWS_ABS,
              "Create Absolute Value FFT From Current Lesson Input Rows...", &D::OnFftRowsAbs);
  AddMenuItem(extras, ID_FFT_ROWS_COMPLEX,
              "Create Complex Value FFT From Current Lesson Input Rows...", &D::OnFftRowsComplex);
  extras->addSeparator();
  AddMenuItem(extras, ID_FFT_COLUMNS_ABS,
              "Create Absolute Value FFT From Current Lesson Input Columns...",
              &D::OnFftColumnsAbs);
  AddMenuItem(extras, ID_FFT_COLUMNS_COMPLEX,
              "Create Complex Value FFT From Current Lesson Input Columns...",
              &D::OnFftColumnsComplex);
  extras->addSeparator();
  AddMenuItem(extras, ID_AVERAGE_LESSON, "Create Lesson with Averaged Inputs...",
              &D::OnAverageLesson);

  // A lesson's size or the teaching state can change without a refresh of this window, so the
  // states are worked out again just before a menu opens.
  for (QMenu *menu : {files, csv, raw, images, extras})
    connect(menu, &QMenu::aboutToShow, this, &CLessonEditorDlg::UpdateMenuStates);
}

void CLessonEditorDlg::ConnectHandlers() {
  connect(m_patternSpin, &CSpinArrows::Step, this, &CLessonEditorDlg::OnPatternSpin);
  connect(m_lessonCountSpin, &CSpinArrows::Step, this, &CLessonEditorDlg::OnLessonCountSpin);
  connect(m_currentLessonSpin, &CSpinArrows::Step, this, &CLessonEditorDlg::OnCurrentLessonSpin);
  connect(m_netErrLessonSpin, &CSpinArrows::Step, this, &CLessonEditorDlg::OnNetErrLessonSpin);
  connect(m_recordIntervalSpin, &CSpinArrows::Step, this,
          &CLessonEditorDlg::OnRecordIntervalSpin);
  connect(m_recordTargetSpin, &CSpinArrows::Step, this, &CLessonEditorDlg::OnRecordTargetSpin);
  // textChanged fires on each keystroke and also when the code sets the text. Typing "12" in a
  // lesson of 20 patterns therefore selects pattern 1 and then pattern 12. The m_showing flag
  // marks the changes made by the code, which would otherwise select a pattern again in the middle
  // of a refresh.
  connect(m_patternNumber, &QLineEdit::textChanged, this, [this] {
    if (!m_showing)
      OnPatternNumberChange();
  });
  // clicked is emitted for the user's action and not by setChecked, so UpdateView can set the
  // check boxes and radio buttons without starting their commands. When the handler runs, the
  // button already has its new state.
  auto button = [this](QAbstractButton *b, void (CLessonEditorDlg::*handler)()) {
    connect(b, &QAbstractButton::clicked, this,
            [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
  };
  button(m_editLockNames, &CLessonEditorDlg::OnEditLockNames);
  button(m_outputData, &CLessonEditorDlg::OnOutputDataSwitch);
  button(m_setManually, &CLessonEditorDlg::OnSetNetErrLessonManually);
  button(m_recordActivations, &CLessonEditorDlg::OnRecordingTypeRadio);
  button(m_recordOutputs, &CLessonEditorDlg::OnRecordingTypeRadio);
  button(m_recordSwitch, &CLessonEditorDlg::OnRecordSwitch);
  button(m_newPattern, &CLessonEditorDlg::OnNewPattern);
  button(m_deletePattern, &CLessonEditorDlg::OnDeletePattern);
  button(m_deleteAllPatterns, &CLessonEditorDlg::OnDeleteAllPatterns);
  button(m_applyInputs, &CLessonEditorDlg::OnApplyInputCount);
  button(m_applyOutputs, &CLessonEditorDlg::OnApplyOutputCount);
  button(m_namesFromNet, &CLessonEditorDlg::OnNamesFromNet);
  button(m_namesToNet, &CLessonEditorDlg::OnNamesToNet);
  button(m_thinkOnInput, &CLessonEditorDlg::OnThinkOnInput);
  button(m_thinkOnNextInput, &CLessonEditorDlg::OnThinkOnNextInput);
  button(m_thinkOnLesson, &CLessonEditorDlg::OnThinkOnLesson);
  button(m_thinkOnLessonWinner, &CLessonEditorDlg::OnThinkOnLessonWinner);
  button(m_patternFromNet, &CLessonEditorDlg::OnPatternFromNet);
  button(m_newPatternFromNet, &CLessonEditorDlg::OnNewPatternFromNet);
  button(m_patternComment, &CLessonEditorDlg::OnPatternComment);
  button(m_lessonComment, &CLessonEditorDlg::OnLessonComment);
  // Close calls accept directly and not through RunCommand, since accept does its own locking and
  // committing.
  connect(m_close, &QPushButton::clicked, this, &CLessonEditorDlg::accept);
  // Every edit goes into the lesson as soon as it is finished, so that a
  // command that uses the lesson (or a refresh) never finds it stale.
  for (QLineEdit *field : {m_patternName, m_lessonName})
    connect(field, &QLineEdit::editingFinished, this, &CLessonEditorDlg::CommitFinishedEdit);
  // A cell's editor commits into its item before it closes; the commit
  // reads the items once the grid has finished closing it.
  for (QTableWidget *grid : {m_inputGrid, m_outputGrid})
    connect(grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
      QMetaObject::invokeMethod(this, &CLessonEditorDlg::CommitFinishedEdit, Qt::QueuedConnection);
    });
}

void CLessonEditorDlg::WatchWheel(QWidget *widget) {
  // The filter goes on this widget and on each widget below it that exists at the time of the
  // call. Layouts, actions and other children that are no widgets fail the cast and are passed
  // over.
  widget->installEventFilter(this);
  for (QObject *child : widget->children())
    if (auto *w = qobject_cast<QWidget *>(child))
      WatchWheel(w);
}

//===----------------------------------------------------------------------===//
// Refresh
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::ShowNames(QTableWidget *grid, const std::vector<std::string> &names) {
  // Sets the width of the grid to the number of names. Cells that are left over from a wider
  // lesson are removed with their columns.
  grid->setColumnCount(int(names.size()));
  for (size_t c = 0; c < names.size(); ++c)
    SetCell(grid, 0, int(c), Text(names[c]))
        ->setData(kShownBytesRole, QByteArray::fromStdString(names[c]));
}

void CLessonEditorDlg::ShowValues(QTableWidget *grid, const CLesson &lesson, bool inputs) {
  int64_t current = lesson.GetCurrentPattern();
  // A negative index means that no pattern is selected. As for a pattern that cannot be fetched,
  // the grid then shrinks to its row of names.
  CInOutSet *pattern = current >= 0 ? lesson.GetPattern(current) : nullptr;
  if (!pattern) {
    grid->setRowCount(1);
    return;
  }
  grid->setRowCount(2);
  std::vector<double> values = inputs ? pattern->GetInputs() : pattern->GetOutputs();
  // UpdateView shows the names before the values, so with a pattern the number of values has the
  // last word on the width. With 3 names and 4 values, the fourth name cell stays blank.
  grid->setColumnCount(int(values.size()));
  for (size_t c = 0; c < values.size(); ++c)
    SetValueCell(grid, 1, int(c), values[c]);
}

void CLessonEditorDlg::ShowLessonNumbers() {
  m_lessonCount->setText(QString::number(m_editor.GetLessonCount()));
  m_currentLesson->setText(QString::number(m_editor.GetCurrentLessonNumber()));
  m_netErrLesson->setText(QString::number(m_editor.GetNetErrLessonNumber()));
}

void CLessonEditorDlg::UpdateView() {
  // The lock is entered more than once by the same thread: OnPatternSpin holds it,
  // SelectPatternIndex leads here, and UpdateMenuStates takes it again further down. It therefore
  // has to be reentrant.
  EditorLock lock(m_editor.GetLock());
  if (!m_editor.IsUpdateEnabled())
    return;
  CLesson &lesson = *m_editor.GetCurrentLesson();
  ShowNames(m_inputGrid, lesson.GetNames().GetInputNames());
  ShowNames(m_outputGrid, lesson.GetNames().GetOutputNames());
  ShowValues(m_inputGrid, lesson, true);
  ShowValues(m_outputGrid, lesson, false);
  const int64_t size = lesson.GetSize();
  const int64_t current = lesson.GetCurrentPattern();
  // Patterns are numbered from 1 on screen and from 0 in the lesson: index 4 shows as "5". Without
  // a valid current pattern the field shows "0".
  const bool hasCurrent = current >= 0 && current < size;
  // The flag keeps the textChanged handler from taking this number for one the user typed.
  m_showing = true;
  m_patternNoCaption->setText("Pattern No:");
  m_patternNumber->setText(QString::number(hasCurrent ? current + 1 : 0));
  m_showing = false;
  m_ofCount->setText("of " + QString::number(size));
  ShowLessonNumbers();
  if (hasCurrent)
    ShowName(m_patternName, lesson.GetPattern(current)->GetName());
  // A refresh can change the lesson here: one without a name is called "unnamed" from now on.
  if (lesson.GetName().empty())
    lesson.SetName("unnamed");
  ShowName(m_lessonName, lesson.GetName());
  m_inputCount->setText(QString::number(lesson.GetInputCount()));
  m_outputCount->setText(QString::number(lesson.GetOutputCount()));
  // The limit is applied while the count is still a size_t, so the conversion to int cannot
  // overflow.
  m_editor.SetInputCountField(int(std::min<size_t>(lesson.GetInputCount(), 100000)));
  m_editor.SetOutputCountField(int(std::min<size_t>(lesson.GetOutputCount(), 100000)));
  m_recordInterval->setText(Text(RecordIntervalText(m_editor.GetRecordInterval())));
  m_recordTarget->setText(Text(RecordTargetText(m_editor.GetRecordToLessonNumber())));
  // The lesson stores the opposite of what the box says: a ticked box means that output data is
  // not disabled.
  m_outputData->setChecked(!lesson.IsOutDataDisabled());
  m_patternNumber->setEnabled(size > 0);
  m_recordSwitch->setChecked(m_editor.IsRecording());
  m_setManually->setChecked(m_editor.IsNetErrLessonSetManually());
  const int type = m_editor.GetRecordingType();
  // Qt ignores an attempt to uncheck the checked button of an exclusive pair, so it is the call
  // with true that switches. For RT_OUT the first call may do nothing, and the second one checks
  // Outputs and thereby clears Activations.
  m_recordActivations->setChecked(type == RT_ACT);
  m_recordOutputs->setChecked(type == RT_OUT);
  // This has to follow ShowNames and ShowValues, which may have added cells that still lack the
  // right flags and colours.
  SetFixedRowsFromSwitches();
  UpdateMenuStates();
}

void CLessonEditorDlg::UpdateTitle() {
  if (!m_editor.IsUpdateEnabled())
    return;
  setWindowTitle(Text(m_editor.GetTitleText()));
}

void CLessonEditorDlg::SetFixedRows(QTableWidget *grid, int fixedRows) {
  for (int r = 0; r < grid->rowCount(); ++r)
    for (int c = 0; c < grid->columnCount(); ++c) {
      QTableWidgetItem *item = grid->item(r, c);
      // Blank cells need an item too: without one, QTableWidget falls back on default flags that
      // allow editing, even in a locked row.
      if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(r, c, item);
      }
      // A fixed cell stays enabled, so the arrow keys can still pass through it, but no editor
      // opens in it. With fixedRows 1 the names are locked and the values editable; with 0 both
      // can be edited.
      Qt::ItemFlags flags = Qt::ItemIsEnabled;
      if (r >= fixedRows)
        flags |= Qt::ItemIsEditable;
      item->setFlags(flags);
    }
  // PaintCells reads this property, now and again on a later palette change, so it has to be set
  // before the call.
  grid->setProperty("fixedRows", fixedRows);
  PaintCells(grid);
}


void CLessonEditorDlg::SetFixedRowsFromSwitches() {
  // Whether the names are unlocked is known only to the window; the editor combines it with its
  // own state and answers with the number of locked rows for each grid.
  SLessonEditorControlStates states = m_editor.GetControlStates(m_namesUnlocked);
  SetFixedRows(m_inputGrid, states.inputGridFixedRows);
  SetFixedRows(m_outputGrid, states.outputGridFixedRows);
}

void CLessonEditorDlg::UpdateControlStates() {
  SLessonEditorControlStates states = m_editor.GetControlStates(m_namesUnlocked);
  // These controls share one condition. The ones with a condition of their own follow below, such
  // as the output count and its Apply button.
  for (QWidget *w : std::initializer_list<QWidget *>{
           m_editLockNames, m_newPattern, m_applyInputs, m_deletePattern, m_deleteAllPatterns,
           m_namesFromNet, m_namesToNet, m_thinkOnInput, m_thinkOnNextInput, m_patternFromNet,
           m_newPatternFromNet, m_inputCount, m_patternName, m_lessonName, m_outputData,
           m_lessonCountSpin, m_currentLessonSpin})
    w->setEnabled(states.editControls);
  m_outputCount->setEnabled(states.outputCountControls);
  m_applyOutputs->setEnabled(states.outputCountControls);
  m_thinkOnLesson->setEnabled(states.thinkOnLessonButtons);
  m_thinkOnLessonWinner->setEnabled(states.thinkOnLessonButtons);
  m_netErrLessonSpin->setEnabled(states.netErrLessonSpin);
  m_setManually->setEnabled(states.setManuallyCheckBox);
  m_recordActivations->setEnabled(states.recordingTypeButtons);
  m_recordOutputs->setEnabled(states.recordingTypeButtons);
  // UpdateMenuStates runs right after this and sets the load item again by its own rule, so for
  // that item the later result counts. The three save items have no rule there and keep the state
  // given here.
  for (int id : {ID_LOAD_LESSON, ID_SAVE_LESSON, ID_SAVE_LESSON_AS, ID_SAVE_ALL_LESSONS})
    if (QAction *action = GetMenuAction(id))
      action->setEnabled(states.lessonFileCommands);
  UpdateMenuStates();
  SetFixedRows(m_inputGrid, states.inputGridFixedRows);
  SetFixedRows(m_outputGrid, states.outputGridFixedRows);
}

//===----------------------------------------------------------------------===//
// Commit
//===----------------------------------------------------------------------===//

bool CLessonEditorDlg::PullFields() {
  // An emptied field is not an error: it becomes "0" before the checks below, with the flag set so
  // that no pattern is selected by it.
  if (m_patternNumber->text().isEmpty()) {
    m_showing = true;
    m_patternNumber->setText("0");
    m_showing = false;
  }
  // The first field that fails is reported and ends the check. Nothing has been stored up to that
  // point, so a refused entry leaves the editor's counts as they were.
  for (QLineEdit *field : {m_outputCount, m_inputCount}) {
    std::optional<int32_t> count = ParseDialogInteger(field->text().toStdString());
    if (!count || *count < 0 || *count > CLessonEditor::kMaxCountField) {
      ReportValidation("Enter an integer between 0 and 100000.", field);
      return false;
    }
  }
  std::string number = m_patternNumber->text().trimmed().toStdString();
  // Only digits pass, so "-3" and "1.5" are refused while "0" is accepted. The number is merely
  // checked here; OnPatternNumberChange is what selects the pattern.
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    ReportValidation("Enter a positive integer.", m_patternNumber);
    return false;
  }
  // Both results can be dereferenced without a test, because the loop above has already parsed the
  // same texts successfully.
  m_editor.SetInputCountField(*ParseDialogInteger(m_inputCount->text().toStdString()));
  m_editor.SetOutputCountField(*ParseDialogInteger(m_outputCount->text().toStdString()));
  return true;
}

void CLessonEditorDlg::ReportValidation(const char *message, QWidget *field) {
  // The commit runs under the editor lock (often several levels deep): the
  // box waits for the event loop, so that no lock is held while it is open.
  field->setFocus();
  // While a message is waiting, further failures only move the focus and add no second box.
  if (!m_pendingValidation.empty())
    return;
  m_pendingValidation = message;
  // The window is the context of the timer, so the call is dropped if the window is destroyed
  // first.
  QTimer::singleShot(0, this, [this] {
    std::string text = std::move(m_pendingValidation);
    // A moved-from string need not be empty, and an empty string is what marks that nothing is
    // waiting. It is cleared before the box opens, so a failure reported while the box is up gets
    // a message of its own.
    m_pendingValidation.clear();
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
  });
}

void CLessonEditorDlg::ApplyNames(QTableWidget *grid, CLesson &lesson, bool inputs) {
  CInOutNameSet &names = lesson.GetNames();
  // The lock is held from the emptying of the list to the last added name, so that other code
  // using the same lock does not meet a half-filled list.
  Lock lock(names.GetLock());
  if (inputs)
    names.SetInputNameCount(0, {});
  else
    names.SetOutputNameCount(0, {});
  // The list is rebuilt from the grid, one name for each column: three columns always give three
  // names, with an empty one for a blank cell.
  for (int c = 0; c < grid->columnCount(); ++c) {
    if (inputs)
      names.AddInputName(CommitCellText(grid, 0, c));
    else
      names.AddOutputName(CommitCellText(grid, 0, c));
  }
}

void CLessonEditorDlg::ApplyValues(QTableWidget *grid, CLesson &lesson, bool inputs) {
  // Ends a running edit first, since the loop below reads the items and not the editor. The cast
  // holds because BuildControls creates both grids as CLessonGrid.
  static_cast<CLessonGrid *>(grid)->EndEdit();
  int64_t current = lesson.GetCurrentPattern();
  // Without a selected pattern the values have nowhere to go, and the grid keeps only its names.
  if (current < 0) {
    grid->setRowCount(1);
    return;
  }
  grid->setRowCount(2);
  {
    // The lesson's lock covers just the resizing and is released before the pattern's lock is
    // taken, so these two are not held together here.
    Lock lessonLock(lesson.GetLock());
    // The selected index may lie just past the end. With index 5 and 5 patterns the lesson grows
    // to 6, so that the pattern fetched next exists.
    if (current >= lesson.GetSize())
      lesson.SetSize(current + 1);
  }
  CInOutSet *pattern = lesson.GetPattern(current);
  Lock patternLock(pattern->GetLock());
  // The old values are dropped and one value is added for each column, so afterwards the pattern
  // has exactly as many values as the grid has columns.
  if (inputs)
    pattern->SetInputCount(0);
  else
    pattern->SetOutputCount(0);
  for (int c = 0; c < grid->columnCount(); ++c) {
    // Cells nobody edited keep their values bit for bit.
    double value = CommitCellValue(grid, 1, c);
    if (inputs)
      pattern->AddInput(value);
    else
      pattern->AddOutput(value);
  }
}

void CLessonEditorDlg::ApplyNameFields(CLesson &lesson) {
  int64_t current = lesson.GetCurrentPattern();
  // The pattern's name is committed only when a pattern is selected; the lesson's name is
  // committed in either case.
  if (current >= 0) {
    Lock lessonLock(lesson.GetLock());
    // The lesson may have to grow here just as in ApplyValues, since the name is set on the
    // pattern at this index.
    if (current >= lesson.GetSize())
      lesson.SetSize(current + 1);
    lesson.GetPattern(current)->SetName(CommitName(m_patternName));
  }
  lesson.SetName(CommitName(m_lessonName));
}

bool CLessonEditorDlg::ApplyEdits() {
  EditorLock lock(m_editor.GetLock());
  // True means that the caller may go on, not that something was written: while updates are off,
  // the fields need not match the lesson, and nothing is committed.
  if (!m_editor.IsUpdateEnabled())
    return true;
  // All fields are checked before the first change, so a refused entry leaves the lesson
  // untouched. The callers that test for false then stop without navigating.
  if (!PullFields())
    return false;
  CLesson &lesson = *m_editor.GetCurrentLesson();
  ApplyNames(m_inputGrid, lesson, true);
  ApplyNames(m_outputGrid, lesson, false);
  ApplyValues(m_inputGrid, lesson, true);
  ApplyValues(m_outputGrid, lesson, false);
  ApplyNameFields(lesson);
  return true;
}

//===----------------------------------------------------------------------===//
// Navigation
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::SelectPatternIndex(int64_t index) {
  // The edits have to be committed before the index changes. ApplyValues writes the grid into
  // whichever pattern is current, so in the other order the cells of the old pattern would
  // overwrite the new one. The callers hold the editor lock throughout.
  if (!ApplyEdits())
    return;
  m_editor.GetCurrentLesson()->SetCurrentPattern(index);
  UpdateView();
}

void CLessonEditorDlg::OnPatternSpin(int step) {
  EditorLock lock(m_editor.GetLock());
  CLesson &lesson = *m_editor.GetCurrentLesson();
  int64_t current = lesson.GetCurrentPattern();
  if (current < 0)
    return;
  SelectPatternIndex(StepPatternIndex(current, step, lesson.GetSize()));
}

void CLessonEditorDlg::OnPatternNumberChange() {
  // The field is empty for a moment when the user deletes a number to type another. That is left
  // alone; PullFields puts in "0" if it stays empty.
  if (m_patternNumber->text().isEmpty())
    return;
  std::string text = m_patternNumber->text().trimmed().toStdString();
  int64_t number = 0;
  std::optional<int32_t> parsed = ParseDialogInteger(text);
  if (!parsed || *parsed < 0)
    AfxMessageBox("Enter a positive integer.", MB_OK | MB_ICONEXCLAMATION); // no lock held yet
  else
    number = *parsed;
  // The lock is taken only after the message box has closed, so the size and the index are read
  // afresh here and not before the wait.
  EditorLock lock(m_editor.GetLock());
  CLesson &lesson = *m_editor.GetCurrentLesson();
  const int64_t size = lesson.GetSize();
  const int64_t current = lesson.GetCurrentPattern();
  // There is no pattern to move away from, so whatever was typed goes back to "0".
  if (current < 0 || current >= size) {
    m_showing = true;
    m_patternNumber->setText("0");
    m_showing = false;
    return;
  }
  // The field counts from 1 and the lesson from 0: an accepted 5 selects index 4, and the field is
  // then set to 5 again. Refused text arrives here as 0.
  int64_t index = ClampPatternNumber(number, size) - 1;
  m_showing = true;
  m_patternNumber->setText(QString::number(index + 1));
  m_showing = false;
  SelectPatternIndex(index);
}

void CLessonEditorDlg::OnLessonCountSpin(int step) {
  if (!ApplyEdits())
    return;
  int count = 0;
  int wanted = 0;
  bool losesData = false;
  {
    EditorLock lock(m_editor.GetLock());
    count = m_editor.GetLessonCount();
    // At least one lesson remains. With one lesson and a step of -1, wanted stays 1 and the
    // comparison further down ends the command.
    wanted = std::max(count + step, 1);
    // Lessons are numbered from 1. Going from 5 to 3 looks at lessons 4 and 5, and a single
    // pattern in either of them is enough to ask the user. When lessons are added the loop does
    // not run at all.
    for (int n = wanted + 1; n <= count; ++n)
      losesData = losesData || m_editor.GetLesson(n)->GetSize() > 0;
  }
  if (wanted == count)
    return;
  // The lock was released at the end of the block above, so it is not held by this method while
  // the question is open.
  if (losesData && GetUiService().MessageBox("This will result in loss of lesson data!\r\n\r\n"
                                             "Continue?",
                                             "Request", MB_YESNO | MB_ICONQUESTION) == IDNO)
    return;
  EditorLock lock(m_editor.GetLock());
  // Other code could take the lock during the question. The answer was given for the old count, so
  // it no longer applies if that has changed.
  if (m_editor.GetLessonCount() != count)
    return; // the lessons changed while the user was asked
  m_editor.SetLessonCount(wanted, false);
  UpdateView();
  UpdateTitle();
}

void CLessonEditorDlg::OnCurrentLessonSpin(int step) {
  // The edits belong to the lesson that is about to be left, so they are committed before another
  // one is selected.
  if (!ApplyEdits())
    return;
  EditorLock lock(m_editor.GetLock());
  m_editor.SelectLesson(m_editor.GetCurrentLessonNumber() + step);
}

void CLessonEditorDlg::OnNetErrLessonSpin(int step) {
  EditorLock lock(m_editor.GetLock());
  m_editor.SetNetErrLessonNumber(m_editor.GetNetErrLessonNumber() + step);
}

void CLessonEditorDlg::OnRecordIntervalSpin(int step) {
  // UpdateView below fills the fields and grids from the lesson again, which would discard
  // uncommitted typing. A refused field therefore stops the step.
  if (!ApplyEdits())
    return;
  EditorLock lock(m_editor.GetLock());
  m_editor.SetRecordInterval(m_editor.GetRecordInterval() + step);
  UpdateView();
}

void CLessonEditorDlg::OnRecordTargetSpin(int step) {
  if (!ApplyEdits())
    return;
  EditorLock lock(m_editor.GetLock());
  m_editor.SetRecordToLessonNumber(m_editor.GetRecordToLessonNumber() + step);
  UpdateView();
}

void CLessonEditorDlg::OnWheelVertical(int delta, bool ctrl) {
  // The wheel object turns the raw deltas into whole steps. A turn that does not yield one ends
  // here.
  int steps = m_wheelVertical.Add(delta);
  if (steps == 0)
    return;
  if (!ctrl) {
    // The wheel acts for the pattern arrows, so it respects their enabled state, which a wheel
    // event elsewhere in the window would not check by itself.
    if (!m_patternSpin->isEnabled())
      return;
    EditorLock lock(m_editor.GetLock());
    CLesson &lesson = *m_editor.GetCurrentLesson();
    int64_t current = lesson.GetCurrentPattern();
    if (current < 0 || current >= lesson.GetSize())
      return;
    SelectPatternIndex(WheelPatternIndex(current, steps, lesson.GetSize()));
    return;
  }
  if (!m_thinkOnNextInput->isEnabled())
    return;
  // With Ctrl held, each step runs one think command: steps of 2 think on the next input twice,
  // steps of -2 on the previous input twice.
  for (int i = 0; i < std::abs(steps); ++i) {
    if (steps > 0)
      OnThinkOnNextInput();
    else
      OnThinkOnPreviousInput();
  }
}

void CLessonEditorDlg::OnWheelHorizontal(int delta, bool ctrl) {
  int steps = m_wheelHorizontal.Add(delta);
  if (steps == 0)
    return;
  if (!ctrl) {
    // Without Ctrl the horizontal wheel stands in for the net error lesson arrows, and with Ctrl
    // for those of the current lesson. Each case follows the enabled state of its own arrows.
    if (!m_netErrLessonSpin->isEnabled())
      return;
    m_editor.SetNetErrLessonManually(true);
    for (int i = 0; i < std::abs(steps); ++i)
      OnNetErrLessonSpin(steps);
    return;
  }
  if (!m_currentLessonSpin->isEnabled())
    return;
  for (int i = 0; i < std::abs(steps); ++i)
    OnCurrentLessonSpin(steps);
}

bool CLessonEditorDlg::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::Wheel) {
    auto *wheel = static_cast<QWheelEvent *>(event);
    // A turn a control leaves unused goes on to its parents (as a copy with
    // the same time and place): it is counted once.
    const bool again = wheel->timestamp() == m_lastWheelTime &&
                       wheel->globalPosition() == m_lastWheelPosition &&
                       wheel->angleDelta() == m_lastWheelDelta;
    if (!again) {
      // The turn is remembered before the handlers run, so that a copy of it is recognised even if
      // it arrives while they are at work.
      m_lastWheelTime = wheel->timestamp();
      m_lastWheelPosition = wheel->globalPosition();
      m_lastWheelDelta = wheel->angleDelta();
      const bool ctrl = wheel->modifiers() & Qt::ControlModifier;
      // A diagonal turn has both parts, and each goes to its own handler.
      QPoint delta = wheel->angleDelta();
      if (delta.y() != 0)
        OnWheelVertical(delta.y(), ctrl);
      if (delta.x() != 0)
        OnWheelHorizontal(delta.x(), ctrl);
    }
  }
  // The filter only looks on: the event is left to the base class, so a control that uses the
  // wheel, such as a scroll bar, still gets it.
  return QDialog::eventFilter(watched, event);
}

//===----------------------------------------------------------------------===//
// Check boxes, radio buttons, focus and closing
//===----------------------------------------------------------------------===//

void CLessonEditorDlg::OnEditLockNames() {
  EditorLock lock(m_editor.GetLock());
  // The same button locks and unlocks, and Unsync is called in both directions. The flag lives in
  // the window, so the rows are worked out again right after it changes.
  m_namesUnlocked = !m_namesUnlocked;
  SetFixedRowsFromSwitches();
  m_editor.GetCurrentLesson()->Unsync();
}

void CLessonEditorDlg::OnOutputDataSwitch() {
  EditorLock lock(m_editor.GetLock());
  // The box is read first, since it holds the user's new choice and a refresh would set it back
  // from the lesson. The edits are then committed while the lesson still has its old switch.
  const bool on = m_outputData->isChecked();
  ApplyEdits();
  m_editor.SetOutputDataSwitch(on);
  // The locked rows of the output grid and the output count controls come from the editor's
  // states, so they are brought up to date after the switch.
  UpdateControlStates();
}

void CLessonEditorDlg::OnSetNetErrLessonManually() {
  // Read before the commit for the same reason as the output data switch: the click has already
  // changed the box, while the editor still has the old state.
  const bool manual = m_setManually->isChecked();
  ApplyEdits();
  m_editor.SetNetErrLessonManually(manual);
  UpdateControlStates();
}

void CLessonEditorDlg::OnRecordingTypeRadio() {
  // One button is enough to test, since the two exclude each other.
  m_editor.SetRecordingType(m_recordOutputs->isChecked() ? RT_OUT : RT_ACT);
}

void CLessonEditorDlg::focusOutEvent(QFocusEvent *event) {
  // This covers the case where the dialog itself had the focus. The name fields and the grid cells
  // report the end of an edit through their own signals.
  QDialog::focusOutEvent(event);
  CommitFinishedEdit();
}

void CLessonEditorDlg::CommitFinishedEdit() {
  EditorLock lock(m_editor.GetLock());
  // ApplyEdits does not test whether editing is enabled, so it is done here. Its result is not
  // needed, because PullFields reports a refused field by itself.
  if (m_editor.IsEditingEnabled())
    ApplyEdits();
}

void CLessonEditorDlg::keyPressEvent(QKeyEvent *event) {
  // Qt has separate codes for the main Enter key and the one on the number pad. Other keys go to
  // QDialog, which among other things turns Escape into reject.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter) {
    QDialog::keyPressEvent(event);
    return;
  }
  // Enter ends the typing in a field: the field is committed and the window
  // stays open (a push button with the focus takes Enter itself).
  event->accept();
  CommitFinishedEdit();
}

void CLessonEditorDlg::accept() {
  // "&Close" commits the window (the fields and the grids) and hides it.
  {
    EditorLock lock(m_editor.GetLock());
    // A refused field keeps the window open so that it can be corrected. When updates or editing
    // are off there is nothing to commit, and the window closes at once.
    if (m_editor.IsUpdateEnabled() && m_editor.IsEditingEnabled() && !ApplyEdits())
      return;
  }
  // The window is only hidden, after the lock is released. Its controls and its unlocked-names
  // state are still there when it is shown again.
  hide();
  setResult(QDialog::Accepted);
}

void CLessonEditorDlg::reject() {
  // Escape and the window's close box hide it too; what was typed is kept.
  CommitFinishedEdit();
  // Unlike accept, this closes the window even if a field was refused; the message then appears
  // from the timer.
  QDialog::reject();
}

//===----------------------------------------------------------------------===//
// Menu states
//===----------------------------------------------------------------------===//

QAction *CLessonEditorDlg::GetMenuAction(int id) const {
  // UpdateControlStates tests the result for null, so an id without a menu item is simply passed
  // over.
  for (const auto &[actionId, action] : m_menuActions)
    if (actionId == id)
      return action;
  return nullptr;
}

void CLessonEditorDlg::UpdateMenuStates() {
  SLessonMenuStates states;
  {
    // The lock covers only the reading of the lesson. The menu items are changed afterwards from
    // the copied states.
    EditorLock lock(m_editor.GetLock());
    const CLesson &lesson = *m_editor.GetCurrentLesson();
    states = GetLessonMenuStates(CKelvanorDoc::IsTeaching(), lesson.GetSize(),
                                 lesson.IsEncrypted());
  }
  for (const auto &[id, action] : m_menuActions) {
    switch (id) {
    case ID_LOAD_LESSON:
    case ID_APPEND_LESSON:
    case ID_IMPORT_LESSON:
    case ID_IMPORT_LESSON_RAW:
    case ID_IMPORT_LESSON_INPUTS_RAW:
    case ID_IMPORT_LESSON_OUTPUTS_RAW:
    case ID_SPLIT_LESSON:
    case ID_FFT_ROWS_ABS:
    case ID_FFT_ROWS_COMPLEX:
    case ID_FFT_COLUMNS_ABS:
    case ID_FFT_COLUMNS_COMPLEX:
    case ID_AVERAGE_LESSON:
      // These commands share one state, which depends on whether the net is teaching and on the
      // current lesson's size and encryption. The save and export items are in no case, so this
      // method leaves them as they are. A new menu command needs a case here if it has to follow
      // these conditions.
      action->setEnabled(states.fileAndImport);
      break;
    case ID_READ_IMAGE:
      action->setEnabled(states.readImage);
      break;
    case ID_SET_LESSON_PASSWORD:
      action->setEnabled(states.setPassword);
      break;
    case ID_REMOVE_LESSON_PASSWORD:
      action->setEnabled(states.removePassword);
      break;
    default:
      break; // no rule: the item keeps its state
    }
  }
}
