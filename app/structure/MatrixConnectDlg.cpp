//===- MatrixConnectDlg.cpp - The matrix connection dialogs ---------------===//

#include "app/structure/MatrixConnectDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"
#include "platform/UiService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Control numbers.
enum : int {
  // Each number is both the key of a control in m_controls and the end of its object name, as in
  // "edit1226", so two controls must not share one.
  kFirstX = 1226,
  kFirstY = 1228,
  kSecondX = 1229,
  kSecondY = 1230,
  kFirstNoOverlap = 1231,
  kFirstOverlap = 1232,
  kFirstOverlapEdit = 1233,
  kSecondNoOverlap = 1234,
  kSecondOverlap = 1235,
  kSecondOverlapEdit = 1236,
  kConnectText = 1237,
  kFirstBox = 1238,
  kSecondBox = 1239,
  kSecondResult = 1240,
  kFirstResult = 1241,
  kResult = 1242,
  kConvolutional = 1369,
};

QString QText(const std::string &text) { return QString::fromUtf8(text.c_str()); }

} // namespace

// Builds the form from top to bottom, fills it, connects the signals and evaluates once. From then
// on each edit or radio click runs Evaluate, which keeps m_evaluation and the result texts in step
// with the fields. Auto size survives only for the new layer kind; for the other kind m_autoSize
// is false whatever the caller passes.
CMatrixConnectDlgBase::CMatrixConnectDlgBase(EMatrixDialog kind, const char *title,
                                             const SMatrixGrouping &first,
                                             const SMatrixGrouping &second, bool autoSize,
                                             const char *connectText, QWidget *parent)
    : QDialog(parent), m_kind(kind), m_autoSize(kind == EMatrixDialog::newLayer && autoSize),
      m_first(first), m_second(second) {
  setWindowTitle(title);
  auto *column = new QVBoxLayout(this);
  column->addWidget(BuildSide(FirstGroupingCaption(first.width, first.height), kFirstBox, kFirstX,
                              kFirstY, kFirstNoOverlap, kFirstOverlap, kFirstOverlapEdit,
                              kFirstResult));
  auto *connect = new QLabel(connectText, this);
  connect->setObjectName(QString("text%1").arg(kConnectText));
  m_controls[kConnectText] = connect;
  column->addWidget(connect);
  column->addWidget(BuildSide(SecondGroupingCaption(kind, second.width, second.height, m_autoSize),
                              kSecondBox, kSecondX, kSecondY, kSecondNoOverlap, kSecondOverlap,
                              kSecondOverlapEdit, kSecondResult));
  auto *result = new QLabel(this);
  result->setObjectName(QString("text%1").arg(kResult));
  result->setWordWrap(true);
  // Room for two lines is reserved from the start, so a result that wraps to a second line does
  // not shift the controls below it.
  result->setMinimumHeight(result->fontMetrics().lineSpacing() * 2);
  m_controls[kResult] = result;
  column->addWidget(result);
  m_convolutional = new QCheckBox("Convolutional weights", this);
  m_convolutional->setObjectName(QString("check%1").arg(kConvolutional));
  column->addWidget(m_convolutional);
  AddOkCancelButtons(this, column);
  setMinimumWidth(520);

  // Opening: sizes from the caller, both overlaps 1 but not chosen.
  Edit(kFirstX)->setText(QString::number(first.groupX));
  Edit(kFirstY)->setText(QString::number(first.groupY));
  Edit(kSecondX)->setText(QString::number(second.groupX));
  Edit(kSecondY)->setText(QString::number(second.groupY));
  // The edits are disabled by hand because the radio handlers react to clicked, which setChecked
  // does not emit.
  for (int id : {kFirstOverlapEdit, kSecondOverlapEdit}) {
    Edit(id)->setText("1");
    Edit(id)->setEnabled(false);
  }
  Radio(kFirstNoOverlap)->setChecked(true);
  Radio(kSecondNoOverlap)->setChecked(true);
  // Connected only after the opening texts are set, so that filling the fields does not run an
  // evaluation for each one; the single call below covers them all.
  for (int id : {kFirstX, kFirstY, kSecondX, kSecondY, kFirstOverlapEdit, kSecondOverlapEdit})
    QObject::connect(Edit(id), &QLineEdit::textChanged, this, [this] { Evaluate(); });
  Evaluate();
}

// Builds one grouping box and enters its controls in m_controls under the given numbers. Both
// sides share this code and differ only in caption and numbers, and the rest of the class reaches
// the controls through those numbers.
QGroupBox *CMatrixConnectDlgBase::BuildSide(const std::string &caption, int boxId, int xId, int yId,
                                            int noOverlapId, int overlapId, int overlapEditId,
                                            int resultId) {
  auto *box = new QGroupBox(QText(caption), this);
  box->setObjectName(QString("box%1").arg(boxId));
  m_controls[boxId] = box;
  auto *grid = new QGridLayout(box);
  // Registers the edit as well as making it, so Edit(id) finds it from here on.
  const auto addEdit = [this, box](int id) {
    auto *edit = new QLineEdit(box);
    edit->setObjectName(QString("edit%1").arg(id));
    edit->setMaximumWidth(90);
    m_controls[id] = edit;
    return edit;
  };
  // Each label names its field for screen readers.
  const auto addLabel = [box](const char *text, QWidget *field) {
    auto *label = new QLabel(text, box);
    label->setBuddy(field);
    return label;
  };
  QLineEdit *xEdit = addEdit(xId);
  QLineEdit *yEdit = addEdit(yId);
  grid->addWidget(addLabel("Group X Size:", xEdit), 0, 0);
  grid->addWidget(xEdit, 0, 1);
  grid->addWidget(addLabel("Group Y Size:", yEdit), 1, 0);
  grid->addWidget(yEdit, 1, 1);
  auto *none = new QRadioButton("No Group Overlap", box);
  auto *overlap = new QRadioButton("Overlap Groups By:", box);
  none->setObjectName(QString("radio%1").arg(noOverlapId));
  overlap->setObjectName(QString("radio%1").arg(overlapId));
  m_controls[noOverlapId] = none;
  m_controls[overlapId] = overlap;
  // The group makes the two buttons exclude each other within this box, so the choice on one side
  // leaves the other side alone. As a child of the box it is deleted with it.
  auto *choice = new QButtonGroup(box);
  choice->addButton(none);
  choice->addButton(overlap);
  grid->addWidget(none, 0, 2);
  grid->addWidget(overlap, 1, 2);
  auto *overlapRow = new QHBoxLayout;
  QLineEdit *overlapField = addEdit(overlapEditId);
  // This edit has no label as buddy, since a radio button introduces it, so its name for screen
  // readers is set directly.
  overlapField->setAccessibleName("Overlap Groups By: Neurons");
  overlapRow->addWidget(overlapField);
  overlapRow->addWidget(new QLabel("Neurons", box));
  grid->addLayout(overlapRow, 1, 3);
  auto *result = new QLabel(box);
  result->setObjectName(QString("text%1").arg(resultId));
  result->setWordWrap(true);
  result->setMinimumHeight(result->fontMetrics().lineSpacing() * 2);
  m_controls[resultId] = result;
  grid->addWidget(result, 2, 0, 1, 4);
  grid->setColumnStretch(3, 1);
  QLineEdit *overlapEdit = Edit(overlapEditId);
  for (QRadioButton *button : {none, overlap})
    QObject::connect(button, &QRadioButton::clicked, this, [this, overlap, overlapEdit] {
      // The checked state is already up to date when clicked arrives, so one handler serves both
      // buttons. Switching the overlap off disables the edit but keeps its text for a later
      // return.
      overlapEdit->setEnabled(overlap->isChecked());
      Evaluate();
    });
  return box;
}

// Null when the number is not registered or belongs to a control of another type. Evaluate uses a
// null result to tell that the form is not ready; the other callers dereference it at once and
// need the control to exist.
QLineEdit *CMatrixConnectDlgBase::Edit(int id) const {
  auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : qobject_cast<QLineEdit *>(found->second);
}

QRadioButton *CMatrixConnectDlgBase::Radio(int id) const {
  auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : qobject_cast<QRadioButton *>(found->second);
}

QLabel *CMatrixConnectDlgBase::Text(int id) const {
  auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : qobject_cast<QLabel *>(found->second);
}

QGroupBox *CMatrixConnectDlgBase::Box(int id) const {
  auto found = m_controls.find(id);
  return found == m_controls.end() ? nullptr : qobject_cast<QGroupBox *>(found->second);
}

bool CMatrixConnectDlgBase::Convolutional() const { return m_convolutional->isChecked(); }

// Collects the raw texts of one side without parsing them; judging them is left to
// EvaluateMatrixConnect. The overlap text is passed even when overlap is off, with overlapOn
// telling the two cases apart.
SGroupingEntry CMatrixConnectDlgBase::EntryOf(int xId, int yId, int overlapId,
                                              int overlapEditId) const {
  SGroupingEntry entry;
  entry.groupX = Edit(xId)->text().toStdString();
  entry.groupY = Edit(yId)->text().toStdString();
  entry.overlap = Edit(overlapEditId)->text().toStdString();
  entry.overlapOn = Radio(overlapId)->isChecked();
  return entry;
}

// Passes both sides through EvaluateMatrixConnect and shows its three texts. The outcome stays in
// m_evaluation, where accept and the caller of the dialog find it.
void CMatrixConnectDlgBase::Evaluate() {
  // The controls only exist once the form is built.
  if (!Edit(kSecondOverlapEdit))
    return;
  m_evaluation = EvaluateMatrixConnect(
      m_kind, m_first, m_second, EntryOf(kFirstX, kFirstY, kFirstOverlap, kFirstOverlapEdit),
      EntryOf(kSecondX, kSecondY, kSecondOverlap, kSecondOverlapEdit), m_autoSize);
  // The layer's computed size is the next evaluation's starting size.
  m_second.width = m_evaluation.second.width;
  m_second.height = m_evaluation.second.height;
  Text(kFirstResult)->setText(QText(m_evaluation.firstText));
  Text(kSecondResult)->setText(QText(m_evaluation.secondText));
  Text(kResult)->setText(QText(m_evaluation.resultText));
  // The caption is built from m_second, so this must come after the computed size has been copied
  // there.
  if (m_evaluation.rebuildSecondCaption)
    Box(kSecondBox)->setTitle(QText(SecondGroupingCaption(m_kind, m_second.width, m_second.height,
                                                         m_autoSize)));
}

// Evaluates again so that the decision rests on the current fields. When the entry is rejected the
// base accept is not called, so the dialog stays open with the input intact after the warning.
void CMatrixConnectDlgBase::accept() {
  Evaluate();
  if (m_evaluation.accepted) {
    QDialog::accept();
    return;
  }
  GetUiService().MessageBox(m_evaluation.errorText, kCaptionInvalidOrInconsistent,
                            MB_OK | MB_ICONWARNING);
}

// For two existing selections: the second size is given, so auto size is passed as false, and
// connectFrom changes only the text between the boxes.
CMatrixConnectDlg::CMatrixConnectDlg(const SMatrixGrouping &first, const SMatrixGrouping &second,
                                     bool connectFrom, QWidget *parent)
    : CMatrixConnectDlgBase(EMatrixDialog::extraSelection, "Matrix Connection Specification",
                            first, second, false, connectFrom ? "Connect FROM:" : "Connect TO:",
                            parent) {
  SetDialogHelpId(this, 209);
}

CMatrixConnectCreateLayerDlg::CMatrixConnectCreateLayerDlg(const SMatrixGrouping &first,
                                                           const SMatrixGrouping &second,
                                                           bool autoSize, QWidget *parent)
    : CMatrixConnectDlgBase(EMatrixDialog::newLayer,
                            "Layer Creation and related Matrix Connection Specification", first,
                            second, autoSize, "Connect to:", parent) {
  SetDialogHelpId(this, 260);
}

// The returned function captures the parent pointer, not the widget, so the parent must still
// exist whenever the function is called. Each call runs a new modal dialog.
CKelvanorDoc::MatrixConnectDialog MakeMatrixConnectDialog(QWidget *parent) {
  return [parent](const CKelvanorDoc::SMatrixConnectQuery &query)
             -> std::optional<CKelvanorDoc::SMatrixConnectChoice> {
    // Only the dimensions come from the query; the group sizes keep the defaults of
    // SMatrixGrouping, and those are what the dialog shows on opening.
    SMatrixGrouping selection;
    selection.width = query.selDimX;
    selection.height = query.selDimY;
    SMatrixGrouping extra;
    extra.width = query.xselDimX;
    extra.height = query.xselDimY;
    CMatrixConnectDlg dialog(selection, extra, query.from, parent);
    if (dialog.exec() != QDialog::Accepted)
      return std::nullopt;
    // OK closes the dialog only after an accepted evaluation, so these are the values that passed
    // the check. They are copied into the choice because the dialog ends with this call.
    const SMatrixEvaluation &result = dialog.Evaluation();
    CKelvanorDoc::SMatrixConnectChoice choice;
    choice.selGrpDimX = result.first.groupX;
    choice.selGrpDimY = result.first.groupY;
    choice.selGrpOverlap = result.first.overlap;
    choice.xselGrpDimX = result.second.groupX;
    choice.xselGrpDimY = result.second.groupY;
    choice.xselGrpOverlap = result.second.overlap;
    // The check box takes no part in the evaluation, so it is read from the dialog separately.
    choice.convolutionalWeights = dialog.Convolutional();
    return choice;
  };
}
