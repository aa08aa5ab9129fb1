//===- DialogWalk.h - Every dialog a program opens, as a user meets it -*- C++ -*-===//
//
// CDialogWalk runs a program's commands as its menus do and meets every
// window they open (modal dialogs, message boxes, file choosers, tool
// windows), and every window that a "..." button or menu item of those
// opens in turn, as a keyboard and screen-reader user meets it: it reads
// each window's controls as assistive tools do, presses F1, and closes it
// with Escape, so that nothing is changed. What it finds wrong is kept as
// text: a field, box or list without a name, a row of buttons that Tab
// reaches before the controls above it, a window larger than its screen, a
// button out of reach, a dialog without help.
//
// RunWalkChild runs a walk in a fresh process of the test program on a
// screen of its own, which a running process cannot be given: a small one
// (1024 x 768 at scale 2 leaves 512 x 384 for the windows), where dialogs
// are fitted, and a large one, where they are laid out as they are.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <vector>

class QWidget;

/// What a walk checks besides the names and the Tab order.
struct SDialogWalkChecks {
  /// Each window of the program's own is fully on its screen, with every
  /// button in view or in a scroll area.
  bool fitsScreen = false;
  /// F1 in each dialog of the program's own opens the help box, whose text
  /// starts with this (empty: F1 is not pressed); and each carries its
  /// resource number (helpId).
  std::string helpText;
  /// Whether a window carries its help context (null: not checked).
  std::function<bool(QWidget *)> hasHelpId;
};

/// Meets every window that commands open (see the file comment).
class CDialogWalk {
public:
  explicit CDialogWalk(SDialogWalkChecks checks);
  ~CDialogWalk();
  CDialogWalk(const CDialogWalk &) = delete;
  CDialogWalk &operator=(const CDialogWalk &) = delete;

  /// Runs \p command (named \p path in the findings) and meets what it
  /// opens, then closes every window it left open but \p keep. \returns
  /// whether it opened a window.
  bool Run(const std::string &path, const std::function<void()> &command,
           const std::vector<QWidget *> &keep = {});

  /// What was found wrong, one text each.
  const std::vector<std::string> &Faults() const { return m_faults; }
  /// The windows met: class name and title.
  const std::set<std::string> &Windows() const { return m_windows; }
  /// The texts of the message boxes met.
  const std::vector<std::string> &BoxTexts() const { return m_boxTexts; }

  /// Whether \p window is one of the program's own (its class is no Qt
  /// class).
  static bool IsOwnWindow(const QWidget *window);
  /// The text of a menu item or button without its mnemonic and shortcut.
  static std::string PlainText(const QString &text);

private:
  void OnTick();
  void Meet(QWidget *window, int depth);
  void CheckNames(QWidget *window, const std::string &where);
  void CheckTabOrder(QWidget *window, const std::string &where);
  void CheckFit(QWidget *window, const std::string &where);
  void CheckHelp(QWidget *window, const std::string &where);
  void Explore(QWidget *window, int depth);
  void Close(QWidget *window);
  void Fault(const std::string &text);

  SDialogWalkChecks m_checks;
  QTimer m_timer;
  /// The windows being met, outermost first.
  std::vector<QWidget *> m_meeting;
  /// Where the walk is: the command, then the buttons and items clicked.
  std::vector<std::string> m_path;
  std::vector<std::string> m_faults;
  std::set<std::string> m_windows;
  std::vector<std::string> m_boxTexts;
  /// The number of windows met.
  size_t m_met = 0;
};

/// The screens a walk runs on.
enum class EWalkScreen {
  Small, ///< 1024 x 768 pixels at scale 2: 512 x 384 for the windows
  Large, ///< 1920 x 1080 pixels at scale 1: every dialog as it is laid out
};

/// Runs the tests of \p filter in a fresh process of this test program on
/// an offscreen \p screen, with the environment variable
/// KV_DIALOG_WALK_CHILD set to its name. \returns whether it passed;
/// \p output receives what it printed.
bool RunWalkChild(const std::string &filter, EWalkScreen screen, std::string &output);

/// Whether this process is such a child.
bool IsWalkChild();
/// The screen of this child (IsWalkChild).
EWalkScreen WalkChildScreen();
