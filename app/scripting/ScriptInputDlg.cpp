//===- ScriptInputDlg.cpp - The input dialogs of UserInput ----------------===//

#include "app/scripting/ScriptInputDlg.h"

#include "app/widgets/DialogFields.h"
#include "app/widgets/DialogHelp.h"

#include "qtcommon/ShownText.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// Sets up the three dialogs that ask a script's user for a value. The two number dialogs leave the
// input field to CSingleValueDlg and only choose the title, field type, help id and starting
// value. The string dialog builds its own field and keeps the text in a member, which OK updates.
CScriptInputDoubleDlg::CScriptInputDoubleDlg(const std::string &explanation, double value,
                                             QWidget *parent)
    : CSingleValueDlg("Script User Input Request (floating point)", explanation,
                      SFieldRule::Of(EFieldType::Double), parent) {
  SetDialogHelpId(this, 214);
  SetValue(value);
}

CScriptInputIntDlg::CScriptInputIntDlg(const std::string &explanation, int32_t value,
                                       QWidget *parent)
    : CSingleValueDlg("Script User Input Request (Integer)", explanation,
                      SFieldRule::Of(EFieldType::Int), parent) {
  SetDialogHelpId(this, 215);
  // A double holds each 32-bit integer exactly, 2147483647 included, so the starting value loses
  // nothing here.
  SetValue(double(value));
}

CScriptInputStringDlg::CScriptInputStringDlg(const std::string &explanation,
                                             const std::string &value, QWidget *parent)
    : QDialog(parent), m_value(value) {
  SetDialogHelpId(this, 216);
  setWindowTitle("Script User Input Request (String)");
  // The string dialog is the widest of the three: room for a long text.
  setMinimumWidth(520);
  auto *layout = new QVBoxLayout(this);
  auto *text = new QLabel(ShownText(explanation), this);
  text->setObjectName("label");
  text->setWordWrap(true);
  layout->addWidget(text);
  m_edit = new QLineEdit(QString::fromStdString(value), this);
  m_edit->setObjectName("value");
  text->setBuddy(m_edit);
  layout->addWidget(m_edit);
  layout->addStretch();
  AddOkCancelButtons(this, layout);
  m_edit->selectAll();
  m_edit->setFocus();
}

void CScriptInputStringDlg::accept() {
  // The text is taken before the base call, which ends exec and lets the caller read GetValue.
  // Cancel skips this and leaves the opening text.
  m_value = m_edit->text().toStdString();
  QDialog::accept();
}
