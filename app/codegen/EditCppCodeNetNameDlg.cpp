//===- EditCppCodeNetNameDlg.cpp - The C++ export's net name dialog -------===//

#include "app/codegen/EditCppCodeNetNameDlg.h"

#include "app/widgets/DialogRows.h"
#include "app/widgets/DialogHelp.h"
#include "codegen/CodeGenSettings.h"
#include "platform/UiService.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

constexpr const char *kExplanation =
    "Enter the name for the exported net.\n\nThis name will be used both as filename expansion for "
    "the generated .h and .cpp file as well as namespace name for the generated NeuralNet class.";

/// The number of characters (code points) in the first \p units UTF-16
/// units of \p text.
qsizetype CharactersBefore(const QString &text, qsizetype units) {
  // A character outside the basic plane takes two UTF-16 units but counts once: for "a", an emoji
  // and "b", the first 3 units hold 2 characters.
  return text.left(units).toUcs4().size();
}

} // namespace

CEditCppCodeNetNameDlg::CEditCppCodeNetNameDlg(const std::string &name, QWidget *parent)
    : QDialog(parent) {
  SetDialogHelpId(this, 270);
  setWindowTitle("Set net name for generated C++ code");
  auto *layout = new QVBoxLayout(this);
  auto *explanation = new QLabel(kExplanation, this);
  explanation->setWordWrap(true);
  explanation->setMinimumWidth(360);
  layout->addWidget(explanation);
  auto *nameLabel = new QLabel("Name of exported net:", this);
  layout->addWidget(nameLabel);
  m_name = new QLineEdit(ToQt(name), this);
  m_name->setObjectName("netName");
  nameLabel->setBuddy(m_name);
  layout->addWidget(m_name);
  AddOkCancelRow(this, layout);
  connect(m_name, &QLineEdit::textChanged, this, &CEditCppCodeNetNameDlg::NormalizeName);
  // The edit received its text before the signal was connected, so the proposed name needs this
  // explicit call to be normalized.
  NormalizeName();
}

std::string CEditCppCodeNetNameDlg::GetName() const { return m_name->text().toStdString(); }

void CEditCppCodeNetNameDlg::NormalizeName() {
  const QString text = m_name->text();
  const QString identifier = ToQt(MakeIdentifier(text.toStdString()));
  // The setText below emits textChanged and re-enters this slot; the nested call ends here once
  // MakeIdentifier leaves its own result unchanged. Returning early also spares the caret when
  // nothing needs replacing.
  if (identifier == text)
    return;
  // The identifier has one character for each character of the text: the
  // caret and the selection stay at the same characters.
  const qsizetype caret = CharactersBefore(text, m_name->cursorPosition());
  // Caret and selection are read before setText, which drops the selection and moves the caret to
  // the end.
  const bool selected = m_name->hasSelectedText();
  const qsizetype start = selected ? CharactersBefore(text, m_name->selectionStart()) : 0;
  const qsizetype end = selected ? CharactersBefore(text, m_name->selectionEnd()) : 0;
  m_name->setText(identifier);
  // A caret at the selection's start means it was made backwards, and a negative length restores
  // that. With start 2, end 5 and caret 2 the call is setSelection(5, -3), leaving the caret at 2.
  if (selected && caret == start)
    m_name->setSelection(int(end), int(start - end));
  else if (selected)
    m_name->setSelection(int(start), int(end - start));
  else
    m_name->setCursorPosition(int(caret));
}

void CEditCppCodeNetNameDlg::accept() {
  NormalizeName();
  std::string name = GetName();
  if (!AcceptNetName(name, GetUiService())) {
    m_name->setFocus();
    // Leaving without QDialog::accept keeps exec running, so the user can correct the name.
    return;
  }
  QDialog::accept();
}

std::optional<std::string> AskCppNetName(const std::string &preset, QWidget *parent) {
  CEditCppCodeNetNameDlg dialog(preset, parent);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  // The dialog object outlives exec, so its edit can still be read here.
  return dialog.GetName();
}
