//===- SelectionWindowDlg.cpp - Auto-selection window dialogs -------------===//

#include "app/SelectionWindowDlg.h"

#include "app/AppSettings.h"
#include "app/AuxNeuronChecks.h"
#include "document/EditSettings.h"
#include "platform/UiService.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

/// Reads \p field as a double; shows the number message and focuses the
/// field when it holds none.
std::optional<double> ReadNumber(QLineEdit *field) {
  // An empty optional tells accept to stop and keep the dialog open; the message has been shown by
  // then, so callers add none of their own.
  std::optional<double> value = ParseDouble(field->text().toStdString());
  if (value)
    return value;
  GetUiService().MessageBox("Please enter a number.", std::string(), MB_OK | MB_ICONEXCLAMATION);
  field->setFocus();
  field->selectAll();
  return std::nullopt;
}

// The dialog owns the button box. Since accept is virtual, connecting to QDialog::accept still
// reaches the override of the dialog passed in, so OK runs its checks before anything closes.
QDialogButtonBox *AddButtons(QDialog *dialog, QVBoxLayout *column) {
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  return buttons;
}

} // namespace

std::optional<std::string> CheckNeuronWindow(const SSelectionWindow &window) {
  // Equal borders pass: low 0.5 and high 0.5 give a window holding just that value, while low 0.6
  // and high 0.5 are refused.
  if (window.low > window.high)
    return std::string("Lower border must be equal to or lower than upper border!");
  return std::nullopt;
}

CSelectionWindowDlg::CSelectionWindowDlg(EKind kind, const SSelectionWindow &window,
                                         QWidget *parent)
    : QDialog(parent), m_kind(kind), m_window(window) {
  setWindowTitle(kind == neurons ? "Activation Window for Neuron Auto Selection"
                                 : "Weight Window for Link Auto Selection");
  auto *column = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  // 17 significant digits let a double survive the trip through text, so pressing OK on an
  // untouched field gives back the same value. 0.1, for example, appears as 0.10000000000000001.
  m_low = new QLineEdit(QString::number(window.low, 'g', 17), this);
  m_high = new QLineEdit(QString::number(window.high, 'g', 17), this);
  form->addRow("Lower border:", m_low);
  form->addRow("Upper border:", m_high);
  column->addLayout(form);
  // Radio buttons with the same parent exclude each other in Qt. Both must stay children of this
  // dialog, because accept reads only m_inside and takes unchecked to mean outside.
  m_inside = new QRadioButton("Inside Window (including borders)", this);
  m_outside = new QRadioButton("Outside Window", this);
  (window.inside ? m_inside : m_outside)->setChecked(true);
  column->addWidget(m_inside);
  column->addWidget(m_outside);
  AddButtons(this, column);
}

// Each early return skips QDialog::accept, which keeps the dialog open with the typed text intact.
// The lower border is read first, so when both fields are bad only that one is reported.
void CSelectionWindowDlg::accept() {
  const std::optional<double> low = ReadNumber(m_low);
  if (!low)
    return;
  const std::optional<double> high = ReadNumber(m_high);
  if (!high)
    return;
  const SSelectionWindow window{*low, *high, m_inside->isChecked()};
  // The order of the borders matters for neurons only. For links, low 2 and high 1 are stored just
  // as typed.
  if (m_kind == neurons) {
    if (std::optional<std::string> refusal = CheckNeuronWindow(window)) {
      GetUiService().MessageBox(*refusal, "Conflicting Data", MB_OK | MB_ICONERROR);
      m_low->setFocus();
      return;
    }
  }
  // Stored only after every check has passed, so Window() returns the starting values until an OK
  // succeeds.
  m_window = window;
  QDialog::accept();
}

bool CSelectionWindowDlg::RunNeuronWindow(QWidget *parent) {
  // The dialog works on a copy of the process-wide settings; they are written only after exec
  // reports acceptance, so Cancel changes none of them.
  CSelectionWindowDlg dialog(neurons,
                             {g_neuronAutoSelectLow.load(), g_neuronAutoSelectHigh.load(),
                              g_neuronAutoSelectInside.load()},
                             parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  g_neuronAutoSelectLow = dialog.Window().low;
  g_neuronAutoSelectHigh = dialog.Window().high;
  g_neuronAutoSelectInside = dialog.Window().inside;
  return true;
}

// Works like RunNeuronWindow but on the link settings. The kind passed here must match the globals
// used, since it picks both the title and whether the borders are checked.
bool CSelectionWindowDlg::RunLinkWindow(QWidget *parent) {
  CSelectionWindowDlg dialog(links,
                             {g_linkAutoSelectLow.load(), g_linkAutoSelectHigh.load(),
                              g_linkAutoSelectInside.load()},
                             parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  g_linkAutoSelectLow = dialog.Window().low;
  g_linkAutoSelectHigh = dialog.Window().high;
  g_linkAutoSelectInside = dialog.Window().inside;
  return true;
}

CQuickActivationDlg::CQuickActivationDlg(double value, QWidget *parent)
    : QDialog(parent), m_value(value) {
  setWindowTitle("Quick Activation Value");
  auto *column = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  m_field = new QLineEdit(QString::number(value, 'g', 17), this);
  form->addRow("Quick activation value:", m_field);
  column->addLayout(form);
  AddButtons(this, column);
}

// Any number that parses is taken, as no range is applied here. A failed read leaves m_value and
// the open dialog as they were.
void CQuickActivationDlg::accept() {
  const std::optional<double> value = ReadNumber(m_field);
  if (!value)
    return;
  m_value = *value;
  QDialog::accept();
}

bool CQuickActivationDlg::Run(QWidget *parent) {
  // The current global value fills the field. The return value tells the caller whether the user
  // confirmed, even if the number is unchanged.
  CQuickActivationDlg dialog(g_quickActivation.load(), parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  g_quickActivation = dialog.Value();
  return true;
}
