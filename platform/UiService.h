//===- UiService.h - Questions to the user ----------------------*- C++ -*-===//
//
// IUiService is the port through which code outside the windows talks to the
// user: message boxes with the framework's button sets and answers, a line of
// text, a password, open and save file choosers and the wait cursor. The
// program implements it with its dialogs; tests install a scripted fake; when
// nothing is installed a service without a window answers every question the
// way a program without a window must (see CNoWindowUiService).
//
// The service is used on the GUI thread.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <optional>
#include <string>
#include <vector>

// Message box types: one button set, optionally combined with one icon.
// The button set values are also the script API's values.

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;

inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONSTOP = MB_ICONERROR;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;

// Answers: the button the user pressed. Also the script API's values.

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

/// One entry of a file chooser's type list: the text shown and the patterns,
/// separated by ';' ("Kelvanor Lessons (*.kvl)", "*.kvl").
struct SFileFilter {
  std::string description;
  std::string patterns;
  /// Shows only the files the user may run (by their mode) among those the
  /// patterns match, with the folders to go through.
  bool executablesOnly = false;
};

/// What a file chooser shows and requires.
struct SFileDialogOptions {
  std::string title;
  std::vector<SFileFilter> filters;
  std::string defaultExtension; ///< appended (without the dot) to a name without one
  std::string initialFolder;    ///< empty: the chooser's own choice
  std::string initialName;      ///< proposed file name or path; may be empty
  bool mustExist = true;        ///< open: only an existing file is accepted
  bool promptOverwrite = true;  ///< save: ask before an existing file is replaced
};

/// Why a password is asked for.
enum class EPasswordPurpose {
  openFile, ///< the password of an encrypted file; offers "Set as default"
  setNew,   ///< a new password, typed twice
};

/// The password the user entered.
struct SPasswordEntry {
  std::string password;
  bool setAsDefault = false; ///< only for EPasswordPurpose::openFile
};

/// The user-interaction port.
class IUiService {
public:
  virtual ~IUiService();

  /// Shows a message box with \p text under \p caption (empty: the program's
  /// name) and the buttons and icon of \p type (MB_ values). Returns the
  /// pressed button (ID values); closing the box counts as its Cancel (or
  /// the only button's) answer.
  virtual int MessageBox(const std::string &text, const std::string &caption,
                         unsigned type) = 0;

  /// Asks for a line of text, showing \p prompt and starting with \p initial.
  /// Returns the text, or nothing when cancelled.
  virtual std::optional<std::string> InputText(const std::string &caption,
                                               const std::string &prompt,
                                               const std::string &initial) = 0;

  /// Asks for a password (never shown in clear unless the user asks). The
  /// dialog refuses an empty password and, for a new one, a mismatching
  /// confirmation. Returns the entry, or nothing when cancelled.
  virtual std::optional<SPasswordEntry> InputPassword(EPasswordPurpose purpose) = 0;

  /// Lets the user choose an existing file. Returns its full path, or nothing
  /// when cancelled.
  virtual std::optional<std::string> ChooseOpenFile(const SFileDialogOptions &options) = 0;

  /// Lets the user choose a file to write. Returns its full path, or nothing
  /// when cancelled.
  virtual std::optional<std::string> ChooseSaveFile(const SFileDialogOptions &options) = 0;

  /// Shows the wait cursor until the matching EndWaitCursor. Calls nest.
  virtual void BeginWaitCursor() = 0;
  /// Ends one BeginWaitCursor.
  virtual void EndWaitCursor() = 0;
};

/// The service used when no window exists: shows nothing and answers as the
/// safe choice of each button set: IDOK for MB_OK, IDCANCEL for MB_OKCANCEL,
/// MB_YESNOCANCEL and MB_RETRYCANCEL, IDNO for MB_YESNO, IDABORT for
/// MB_ABORTRETRYIGNORE. Every input and file chooser counts as cancelled; the
/// wait cursor does nothing. Records nothing.
class CNoWindowUiService : public IUiService {
public:
  int MessageBox(const std::string &text, const std::string &caption, unsigned type) override;
  std::optional<std::string> InputText(const std::string &caption, const std::string &prompt,
                                       const std::string &initial) override;
  std::optional<SPasswordEntry> InputPassword(EPasswordPurpose purpose) override;
  std::optional<std::string> ChooseOpenFile(const SFileDialogOptions &options) override;
  std::optional<std::string> ChooseSaveFile(const SFileDialogOptions &options) override;
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
};

/// The answer a message box of \p type gets without a window (see
/// CNoWindowUiService).
int GetNoWindowAnswer(unsigned type);

/// Installs \p service as the process-wide service (null: back to the
/// service without a window). Returns the previously installed one (null when
/// none was). The caller keeps ownership and keeps the service alive while it
/// is installed.
IUiService *SetUiService(IUiService *service);

/// The process-wide service: the installed one, else the one without a window.
IUiService &GetUiService();

/// Who a question put on this thread comes from. A service that answers
/// questions by itself while nobody watches a run (an unattended script)
/// still puts the person's own to the person.
enum class EQuestionOrigin {
  program, ///< the program or what runs in it (a script, the end of a run)
  person,  ///< the person at the machine: their command, key, click or close
};

/// While it lives, the questions asked on this thread come from \p origin.
/// Scopes nest; the innermost counts. Outside any scope they come from the
/// program.
class CQuestionOriginScope {
public:
  explicit CQuestionOriginScope(EQuestionOrigin origin);
  ~CQuestionOriginScope();
  CQuestionOriginScope(const CQuestionOriginScope &) = delete;
  CQuestionOriginScope &operator=(const CQuestionOriginScope &) = delete;

private:
  EQuestionOrigin m_previous;
};

/// Who the questions asked on this thread now come from.
EQuestionOrigin GetQuestionOrigin();

/// Shows a message box through the process-wide service with the program's
/// name as caption. Returns the pressed button.
int AfxMessageBox(const std::string &text, unsigned type = MB_OK);

/// Installs a service for the life of this object and then puts the previous
/// one back.
class CScopedUiService {
public:
  explicit CScopedUiService(IUiService &service) : m_previous(SetUiService(&service)) {}
  ~CScopedUiService() { SetUiService(m_previous); }
  CScopedUiService(const CScopedUiService &) = delete;
  CScopedUiService &operator=(const CScopedUiService &) = delete;

private:
  IUiService *m_previous;
};

/// Shows the process-wide service's wait cursor for the life of this object.
class CWaitCursor {
public:
  CWaitCursor() : m_service(GetUiService()) { m_service.BeginWaitCursor(); }
  ~CWaitCursor() { m_service.EndWaitCursor(); }
  CWaitCursor(const CWaitCursor &) = delete;
  CWaitCursor &operator=(const CWaitCursor &) = delete;

private:
  IUiService &m_service; // the service that began it ends it
};
