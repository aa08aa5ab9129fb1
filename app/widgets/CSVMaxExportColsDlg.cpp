//===- CSVMaxExportColsDlg.cpp - Column limit of a lesson CSV export ------===//

#include "app/widgets/CSVMaxExportColsDlg.h"

#include "app/widgets/DataExchange.h"
#include "app/widgets/DialogHelp.h"
#include "platform/UiService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>


// Asks for a column limit and checks it in two stages: the text must read as a 32-bit integer,
// then the number must lie between 0 and the limit. Ask sets m_limit before exec, because
// showEvent copies it into m_columnCount and the edit; accept later replaces m_columnCount with
// what the edit holds.
std::optional<int32_t> ParseDialogInteger(const std::string &text) {
  const SFieldResult field = CheckField(text, SFieldRule::Of(EFieldType::Int));
  if (!field.ok)
    return std::nullopt;
  // The cast loses nothing: CheckField has already refused values outside the 32-bit range, and a
  // double holds each 32-bit integer exactly.
  return static_cast<int32_t>(field.value);
}

// Both ends are accepted: with a limit of 8, the counts 0 and 8 give an empty text, while -1 and 9
// give a message.
std::string CheckExportColumnCount(int32_t count, int32_t limit) {
  if (count < 0)
    return "Number of columns must be >= 0";
  if (count > limit)
    return "Number of columns must be <= number of net's IOs";
  return {};
}

CCSVMaxExportColsDlg::CCSVMaxExportColsDlg(QWidget *parent) : QDialog(parent) {
  SetDialogHelpId(this, 149);
  setWindowTitle("Maximum number of columns for I/O data sets");
  auto *layout = new QVBoxLayout(this);
  auto *text = new QLabel("It is possible to restrict the number of columns used for formatting the "
                          "I/O data sets.\n\nIf you don't want to limit the number of columns just "
                          "click OK.",
                          this);
  text->setWordWrap(true);
  text->setMinimumWidth(260);
  layout->addWidget(text);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName("columnCount");
  m_edit->setFixedWidth(70);
  auto *row = new QHBoxLayout;
  row->addWidget(m_edit);
  row->addStretch();
  auto *ok = new QPushButton("OK", this);
  ok->setObjectName("ok");
  ok->setDefault(true);
  row->addWidget(ok);
  row->addStretch();
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, &CCSVMaxExportColsDlg::accept);
}

int32_t CCSVMaxExportColsDlg::Ask(int64_t limit, QWidget *parent) {
  CCSVMaxExportColsDlg dialog(parent);
  // Caps before narrowing: 3000000000 becomes 2147483647, where a bare cast would give a negative
  // limit that refuses every count.
  dialog.m_limit = int32_t(std::min<int64_t>(limit, INT32_MAX));
  dialog.exec();
  return dialog.m_columnCount;
}

void CCSVMaxExportColsDlg::showEvent(QShowEvent *event) {
  // A dialog can be shown again after being hidden; without this guard the limit would overwrite
  // the number typed so far.
  if (!m_initialised) {
    m_initialised = true;
    m_columnCount = m_limit;
    m_edit->setText(QString::number(m_columnCount));
  }
  QDialog::showEvent(event);
}

void CCSVMaxExportColsDlg::accept() {
  std::optional<int32_t> count = ParseDialogInteger(m_edit->text().toStdString());
  if (!count) {
    AfxMessageBox(GetParseMessage(EFieldType::Int), MB_OK | MB_ICONEXCLAMATION);
    m_edit->setFocus();
    return;
  }
  m_columnCount = *count;
  std::string refusal = CheckExportColumnCount(m_columnCount, m_limit);
  if (!refusal.empty()) {
    GetUiService().MessageBox(refusal, "Invalid input", MB_OK | MB_ICONERROR);
    m_edit->setFocus();
    return;
  }
  QDialog::accept();
}
