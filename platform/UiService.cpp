//===- UiService.cpp - Questions to the user ------------------------------===//

#include "platform/UiService.h"

#include <atomic>

namespace {

// Routes questions to the installed service, or to a fallback without a window when none is
// installed. The service pointer is shared by the whole process and swapped atomically, while the
// origin of questions is kept per thread. AfxMessageBox looks the service up on each call, so a
// newly installed one gets the next question.
std::atomic<IUiService *> g_installedService{nullptr};

CNoWindowUiService &NoWindowService() {
  static CNoWindowUiService service;
  return service;
}

} // namespace

IUiService::~IUiService() = default;

namespace {

thread_local EQuestionOrigin t_questionOrigin = EQuestionOrigin::program;

} // namespace

// The previous origin is saved before the body overwrites it; nested scopes must therefore end in
// reverse order, on the thread that began them.
CQuestionOriginScope::CQuestionOriginScope(EQuestionOrigin origin) : m_previous(t_questionOrigin) {
  t_questionOrigin = origin;
}

CQuestionOriginScope::~CQuestionOriginScope() { t_questionOrigin = m_previous; }

EQuestionOrigin GetQuestionOrigin() { return t_questionOrigin; }

int GetNoWindowAnswer(unsigned type) {
  // The mask drops the icon bits: MB_YESNO with MB_ICONQUESTION is 0x24, leaves 0x4 and gets IDNO.
  switch (type & MB_TYPEMASK) {
  case MB_OK:
    return IDOK;
  case MB_YESNO:
    return IDNO;
  case MB_ABORTRETRYIGNORE:
    return IDABORT;
  case MB_OKCANCEL:
  case MB_YESNOCANCEL:
  case MB_RETRYCANCEL:
  default:
    return IDCANCEL;
  }
}

int CNoWindowUiService::MessageBox(const std::string &, const std::string &, unsigned type) {
  return GetNoWindowAnswer(type);
}

std::optional<std::string> CNoWindowUiService::InputText(const std::string &, const std::string &,
                                                         const std::string &) {
  return std::nullopt;
}

std::optional<SPasswordEntry> CNoWindowUiService::InputPassword(EPasswordPurpose) {
  return std::nullopt;
}

std::optional<std::string> CNoWindowUiService::ChooseOpenFile(const SFileDialogOptions &) {
  return std::nullopt;
}

std::optional<std::string> CNoWindowUiService::ChooseSaveFile(const SFileDialogOptions &) {
  return std::nullopt;
}

IUiService *SetUiService(IUiService *service) { return g_installedService.exchange(service); }

IUiService &GetUiService() {
  // Loaded once, so the pointer tested is the pointer used.
  IUiService *service = g_installedService.load();
  return service ? *service : NoWindowService();
}

int AfxMessageBox(const std::string &text, unsigned type) {
  return GetUiService().MessageBox(text, std::string(), type);
}
