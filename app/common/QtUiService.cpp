//===- QtUiService.cpp - The program's user-interaction port --------------===//

#include "app/common/QtUiService.h"

#include "app/widgets/SetPasswordDlg.h"
#include "core/Constants.h"

// Puts one test in front of each dialog: every override first asks PassOver, and opens its dialog
// only when that returns false. Otherwise a message box returns the button chosen by
// GetNoWindowAnswer, and the inputs and choosers return an empty optional, just as after Cancel.
// SetUnattended supplies the check and the note receiver; until it is called, every question is
// shown.
CQtUiService::CQtUiService(QWidget *parent)
    : CQtDialogService(parent, std::string(g_productFolderName)) {}

void CQtUiService::SetUnattended(UnattendedCheck check, UnattendedNote note) {
  m_unattended = std::move(check);
  m_note = std::move(note);
}

// On true the caller must return the answer it passed in without opening a window. The check is
// tested for emptiness before it is called, since calling an empty std::function throws.
bool CQtUiService::PassOver(const std::string &what, const std::string &answer) {
  // A question that follows the person's own command or close is theirs,
  // whatever runs meanwhile.
  if (GetQuestionOrigin() == EQuestionOrigin::person || !m_unattended || !m_unattended())
    return false;
  // The note is optional: without a receiver the question is still passed over, just not recorded.
  if (m_note)
    m_note("Unattended run: " + what + " was not shown; answered " + answer + ".");
  return true;
}

int CQtUiService::MessageBox(const std::string &text, const std::string &caption, unsigned type) {
  const int answer = GetNoWindowAnswer(type);
  // Serves the note only; the caption "Save" and the text "Replace?" give "Save: Replace?". The
  // box itself receives the two separately.
  const std::string titled = caption.empty() ? text : caption + ": " + text;
  if (PassOver("the message \"" + titled + "\"", MessageBoxAnswerName(answer)))
    return answer;
  return CQtDialogService::MessageBox(text, caption, type);
}

std::optional<std::string> CQtUiService::InputText(const std::string &caption,
                                                   const std::string &prompt,
                                                   const std::string &initial) {
  if (PassOver("the input \"" + caption + ": " + prompt + "\"", "Cancel"))
    return std::nullopt;
  return CQtDialogService::InputText(caption, prompt, initial);
}

std::optional<SPasswordEntry> CQtUiService::InputPassword(EPasswordPurpose purpose) {
  if (PassOver("the password input", "Cancel"))
    return std::nullopt;
  CSetPasswordDlg dialog(purpose == EPasswordPurpose::openFile, DialogParent());
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return SPasswordEntry{dialog.GetPassword(), dialog.IsSetAsDefault()};
}

std::optional<std::string> CQtUiService::ChooseOpenFile(const SFileDialogOptions &options) {
  if (PassOver("the file chooser \"" + options.title + "\"", "Cancel"))
    return std::nullopt;
  return CQtDialogService::ChooseOpenFile(options);
}

std::optional<std::string> CQtUiService::ChooseSaveFile(const SFileDialogOptions &options) {
  if (PassOver("the file chooser \"" + options.title + "\"", "Cancel"))
    return std::nullopt;
  return CQtDialogService::ChooseSaveFile(options);
}

std::string MessageBoxAnswerName(int answer) {
  switch (answer) {
  case IDOK:
    return "OK";
  case IDCANCEL:
    return "Cancel";
  case IDABORT:
    return "Abort";
  case IDRETRY:
    return "Retry";
  case IDIGNORE:
    return "Ignore";
  case IDYES:
    return "Yes";
  case IDNO:
    return "No";
  default:
    // An id without a name here is noted as its number, so 42 becomes "42".
    return std::to_string(answer);
  }
}
