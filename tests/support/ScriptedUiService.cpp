//===- ScriptedUiService.cpp - A user who follows a script ----------------===//

#include "tests/support/ScriptedUiService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace {

/// Answers whether \p answer is one of the buttons of a box of \p type.
bool IsButtonOf(unsigned type, int answer) {
  // The answer lists are short literals, so a linear search by one lambda keeps each case below to
  // its permitted buttons.
  auto oneOf = [answer](std::initializer_list<int> buttons) {
    return std::find(buttons.begin(), buttons.end(), answer) != buttons.end();
  };
  // Flags outside MB_TYPEMASK are dropped before the comparison, so a box with extra style flags
  // is judged by its button set alone: MB_YESNO plus another flag still accepts just IDYES and
  // IDNO.
  switch (type & MB_TYPEMASK) {
  case MB_OK:
    return oneOf({IDOK});
  case MB_OKCANCEL:
    return oneOf({IDOK, IDCANCEL});
  case MB_ABORTRETRYIGNORE:
    return oneOf({IDABORT, IDRETRY, IDIGNORE});
  case MB_YESNOCANCEL:
    return oneOf({IDYES, IDNO, IDCANCEL});
  case MB_YESNO:
    return oneOf({IDYES, IDNO});
  case MB_RETRYCANCEL:
    return oneOf({IDRETRY, IDCANCEL});
  // An unlisted button set accepts no answer, so a queued answer for such a box is reported as a
  // failure by MessageBox.
  default:
    return false;
  }
}

} // namespace

// Keeps the service that was installed before, which the destructor puts back. Nested instances
// must therefore end in reverse order of construction.
CScriptedUiService::CScriptedUiService() { m_previous = SetUiService(this); }

CScriptedUiService::~CScriptedUiService() {
  SetUiService(m_previous);
  // GetUnusedAnswerCount takes m_mutex itself, so the destructor must not hold the lock around
  // this call.
  size_t unused = GetUnusedAnswerCount();
  if (unused != 0)
    ADD_FAILURE() << "scripted user: " << unused << " queued answer(s) unused";
  if (m_waitDepth != 0)
    ADD_FAILURE() << "scripted user: " << m_waitDepth << " wait cursor(s) not ended";
}

// The four queues are independent. Order matters within one kind only, so a test may queue a file
// before a message box answer that is needed earlier.
void CScriptedUiService::QueueAnswer(int answer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_answers.push_back(answer);
}

// An empty optional takes a place in the queue and reaches the caller as a cancelled question,
// whereas an empty queue also gives nullopt but fails the test. The password and file queues work
// alike.
void CScriptedUiService::QueueText(std::optional<std::string> text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_texts.push_back(std::move(text));
}

void CScriptedUiService::QueuePassword(std::optional<SPasswordEntry> entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_passwords.push_back(std::move(entry));
}

void CScriptedUiService::QueueFile(std::optional<std::string> path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_files.push_back(std::move(path));
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on asking.
std::vector<CScriptedUiService::SShownBox> CScriptedUiService::GetBoxes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_boxes;
}

std::vector<CScriptedUiService::SQuestion> CScriptedUiService::GetQuestions() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_questions;
}

int CScriptedUiService::GetWaitCursorDepth() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waitDepth;
}

int CScriptedUiService::GetWaitCursorCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waitCount;
}

// std::mutex is not recursive, so this must not be called from a method that already holds
// m_mutex.
size_t CScriptedUiService::GetUnusedAnswerCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_answers.size() + m_texts.size() + m_passwords.size() + m_files.size();
}

// The lock covers taking the answer and recording the box, so boxes from several threads stay
// paired with their answers and m_boxes keeps the order in which answers were taken.
int CScriptedUiService::MessageBox(const std::string &text, const std::string &caption,
                                   unsigned type) {
  std::lock_guard<std::mutex> lock(m_mutex);
  int answer;
  if (m_answers.empty()) {
    ADD_FAILURE() << "scripted user: unexpected message box \"" << text << "\" (caption \""
                  << caption << "\")";
    // The failure is recorded but does not end the call, so the code under test still needs an
    // answer to go on with.
    answer = GetNoWindowAnswer(type);
  } else {
    answer = m_answers.front();
    m_answers.pop_front();
    // A wrong button is reported and still returned; the script is not corrected.
    if (!IsButtonOf(type, answer))
      ADD_FAILURE() << "scripted user: answer " << answer << " is not a button of the box \""
                    << text << "\" (type " << type << ")";
  }
  m_boxes.push_back({text, caption, type, answer});
  return answer;
}

std::optional<std::string> CScriptedUiService::InputText(const std::string &caption,
                                                         const std::string &prompt,
                                                         const std::string &initial) {
  std::lock_guard<std::mutex> lock(m_mutex);
  SQuestion question;
  question.kind = SQuestion::text;
  question.caption = caption;
  question.prompt = prompt;
  question.initial = initial;
  // Recorded before the queue is looked at, so an unexpected question also appears in
  // GetQuestions.
  m_questions.push_back(question);
  if (m_texts.empty()) {
    ADD_FAILURE() << "scripted user: unexpected text question \"" << prompt << "\"";
    return std::nullopt;
  }
  auto answer = std::move(m_texts.front());
  m_texts.pop_front();
  return answer;
}

std::optional<SPasswordEntry> CScriptedUiService::InputPassword(EPasswordPurpose purpose) {
  std::lock_guard<std::mutex> lock(m_mutex);
  SQuestion question;
  question.kind = SQuestion::password;
  question.purpose = purpose;
  m_questions.push_back(question);
  if (m_passwords.empty()) {
    ADD_FAILURE() << "scripted user: unexpected password question";
    return std::nullopt;
  }
  auto answer = std::move(m_passwords.front());
  m_passwords.pop_front();
  return answer;
}

// Open and save choosers draw from the same queue, so paths are used up in the order the choosers
// appear, whichever kind they are. The kind is kept in the recorded question only.
std::optional<std::string> CScriptedUiService::AnswerFile(SQuestion::EKind kind,
                                                          const SFileDialogOptions &options) {
  std::lock_guard<std::mutex> lock(m_mutex);
  SQuestion question;
  question.kind = kind;
  question.caption = options.title;
  question.initial = options.initialName;
  question.initialFolder = options.initialFolder;
  m_questions.push_back(question);
  if (m_files.empty()) {
    ADD_FAILURE() << "scripted user: unexpected file chooser \"" << options.title << "\"";
    return std::nullopt;
  }
  auto answer = std::move(m_files.front());
  m_files.pop_front();
  return answer;
}

std::optional<std::string> CScriptedUiService::ChooseOpenFile(const SFileDialogOptions &options) {
  return AnswerFile(SQuestion::openFile, options);
}

std::optional<std::string> CScriptedUiService::ChooseSaveFile(const SFileDialogOptions &options) {
  return AnswerFile(SQuestion::saveFile, options);
}

void CScriptedUiService::BeginWaitCursor() {
  std::lock_guard<std::mutex> lock(m_mutex);
  ++m_waitDepth;
  // The count never falls: two begins and one end leave a depth of 1 and a count of 2.
  ++m_waitCount;
}

void CScriptedUiService::EndWaitCursor() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returning here keeps the depth at 0. At -1, a later begin that is never ended would bring it
  // back to 0 and escape the destructor's check.
  if (m_waitDepth == 0) {
    ADD_FAILURE() << "scripted user: wait cursor ended without being begun";
    return;
  }
  --m_waitDepth;
}
