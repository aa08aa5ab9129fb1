//===- ScriptedUiService.h - A user who follows a script --------*- C++ -*-===//
//
// CScriptedUiService stands in for the user in tests. The test queues the
// answers the user gives, in order, per kind of question; the service records
// every question asked and fails the running test when a question comes with
// no answer queued, when a queued message box answer is not one of the box's
// buttons, or when answers are left over at the end. It installs itself as the
// process-wide service for its lifetime.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "platform/UiService.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CScriptedUiService : public IUiService {
public:
  /// A message box that was shown.
  struct SShownBox {
    std::string text;
    std::string caption;
    unsigned type = 0;
    int answer = 0;
  };

  /// A text, password or file question that was asked.
  struct SQuestion {
    enum EKind { text, password, openFile, saveFile } kind = text;
    std::string caption; ///< caption of a text question, title of a file chooser
    std::string prompt;  ///< prompt of a text question
    std::string initial; ///< initial text, or the chooser's initial name
    std::string initialFolder;
    EPasswordPurpose purpose = EPasswordPurpose::openFile;
  };

  /// Installs the service process-wide.
  CScriptedUiService();
  /// Puts the previous service back; fails the test for unused answers.
  ~CScriptedUiService() override;

  /// Queues the answer to the next message box.
  void QueueAnswer(int answer);
  /// Queues the answer to the next text question (nothing: cancelled).
  void QueueText(std::optional<std::string> text);
  /// Queues the answer to the next password question (nothing: cancelled).
  void QueuePassword(std::optional<SPasswordEntry> entry);
  /// Queues the answer to the next open or save chooser (nothing: cancelled).
  void QueueFile(std::optional<std::string> path);

  /// Every message box shown, in order.
  std::vector<SShownBox> GetBoxes() const;
  /// Every other question asked, in order.
  std::vector<SQuestion> GetQuestions() const;
  /// Number of wait cursors begun and not yet ended.
  int GetWaitCursorDepth() const;
  /// Number of wait cursors begun so far.
  int GetWaitCursorCount() const;
  /// Number of queued answers not used yet, of every kind.
  size_t GetUnusedAnswerCount() const;

  int MessageBox(const std::string &text, const std::string &caption, unsigned type) override;
  std::optional<std::string> InputText(const std::string &caption, const std::string &prompt,
                                       const std::string &initial) override;
  std::optional<SPasswordEntry> InputPassword(EPasswordPurpose purpose) override;
  std::optional<std::string> ChooseOpenFile(const SFileDialogOptions &options) override;
  std::optional<std::string> ChooseSaveFile(const SFileDialogOptions &options) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;

private:
  std::optional<std::string> AnswerFile(SQuestion::EKind kind, const SFileDialogOptions &options);

  mutable std::mutex m_mutex;
  std::deque<int> m_answers;
  std::deque<std::optional<std::string>> m_texts;
  std::deque<std::optional<SPasswordEntry>> m_passwords;
  std::deque<std::optional<std::string>> m_files;
  std::vector<SShownBox> m_boxes;
  std::vector<SQuestion> m_questions;
  int m_waitDepth = 0;
  int m_waitCount = 0;
  IUiService *m_previous = nullptr;
};
