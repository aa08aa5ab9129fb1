//===- QtUiService.h - The program's user-interaction port ------*- C++ -*-===//
//
// CQtUiService answers the program's questions with Qt's message boxes, input
// dialogs and file dialogs (CQtDialogService) and the password dialog, on the
// GUI thread.
//
// While a run goes on that nobody watches ("/S", a remote request), nothing
// the program or the run asks is shown: every box, input and chooser gets
// the answer it gets without a window (GetNoWindowAnswer, cancelled), and
// what was passed over is noted (in the trace and the result file), so that
// such a run never waits for an answer. A question that follows the
// person's own command or close (GetQuestionOrigin) is shown all the same:
// the person at the machine can always stop what runs.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "qtcommon/QtDialogService.h"

#include <functional>
#include <string>

/// The user-interaction port of the program.
class CQtUiService : public CQtDialogService {
public:
  /// Whether a run goes on that nobody watches.
  using UnattendedCheck = std::function<bool()>;
  /// Takes the note of a question answered without asking.
  using UnattendedNote = std::function<void(const std::string &text)>;

  /// Dialogs open over \p parent (may be null); boxes without a caption are
  /// captioned with the product name.
  explicit CQtUiService(QWidget *parent = nullptr);

  /// Sets what tells an unattended run and where its notes go (empty: every
  /// question is shown).
  void SetUnattended(UnattendedCheck check, UnattendedNote note);

  int MessageBox(const std::string &text, const std::string &caption, unsigned type) override;
  std::optional<std::string> InputText(const std::string &caption, const std::string &prompt,
                                       const std::string &initial) override;
  std::optional<SPasswordEntry> InputPassword(EPasswordPurpose purpose) override;
  std::optional<std::string> ChooseOpenFile(const SFileDialogOptions &options) override;
  std::optional<std::string> ChooseSaveFile(const SFileDialogOptions &options) override;

private:
  /// Whether an unattended run goes on; if so, notes \p what with \p answer.
  bool PassOver(const std::string &what, const std::string &answer);

  UnattendedCheck m_unattended;
  UnattendedNote m_note;
};

/// The name of the button \p answer (IDOK ...) as a note says it.
std::string MessageBoxAnswerName(int answer);
