//===- DialogWalk.cpp - Every dialog a program opens, as a user meets it --===//

#include "tests/qtsupport/DialogWalk.h"

#include "support/TempFolder.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <typeinfo>

namespace {

/// The C++ class of \p object (no Q_OBJECT needed).
std::string ClassOf(const QObject *object) {
  // The dynamic type is asked for, since QMetaObject would report the nearest base that has
  // Q_OBJECT instead of the class itself.
  const char *mangled = typeid(*object).name();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so std::free has to release it. If demangling
  // fails, the mangled name is returned in its place.
  std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                               std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

std::string Describe(const QWidget *window) {
  return ClassOf(window) + " \"" + window->windowTitle().toStdString() + "\"";
}

/// The visible top-level windows.
std::set<QWidget *> ShownWindows() {
  std::set<QWidget *> shown;
  // Popup menus are top-level windows too, but they are not windows to be met.
  for (QWidget *window : QApplication::topLevelWidgets())
    if (window->isVisible() && !qobject_cast<QMenu *>(window))
      shown.insert(window);
  return shown;
}

/// Turns the event loop for up to \p ms milliseconds or until \p done.
void SpinUntil(const std::function<bool()> &done, int ms) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before the clock, so one that already holds returns without turning
  // the loop. Nothing tells the caller about a time-out: it has to test the condition again.
  while (!done() && timer.elapsed() < ms)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

/// Whether \p widget lies inside a dialog of Qt's that \p window holds as a
/// part (the font part of a font dialog): Qt names those controls itself.
bool InsideEmbeddedDialog(const QWidget *widget, const QWidget *window) {
  // The search starts at the parent and stops before the window, which is usually a dialog itself
  // and must not count.
  for (const QWidget *w = widget->parentWidget(); w && w != window; w = w->parentWidget())
    if (qobject_cast<const QDialog *>(w))
      return true;
  return false;
}

/// Whether \p widget takes input of its own: fields, lists, tables, boxes.
bool IsInputControl(const QWidget *widget) {
  const QWidget *parent = widget->parentWidget();
  // The line edit inside a spin box or an editable combo box is part of that box, which is counted
  // in its own right below.
  if (qobject_cast<const QLineEdit *>(widget))
    return !qobject_cast<const QAbstractSpinBox *>(parent) && !qobject_cast<const QComboBox *>(parent);
  // Scroll bars derive from QAbstractSlider as well, but they only move a view and hold no input.
  if (qobject_cast<const QAbstractSlider *>(widget))
    return !qobject_cast<const QScrollBar *>(widget);
  // A list's or table's header takes no focus: the list's name covers it.
  if (qobject_cast<const QHeaderView *>(widget))
    return false;
  // QHeaderView is itself a QAbstractItemView, so the header test above has to come before this
  // one.
  return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget) ||
         qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget) ||
         qobject_cast<const QAbstractItemView *>(widget);
}

/// The name a screen reader gives \p widget: its accessible name, or the
/// label that names it. A box's name on this platform is its value, so
/// that a box needs a name or a label of its own.
QString SpokenName(QWidget *widget) {
  if (!widget->accessibleName().trimmed().isEmpty())
    return widget->accessibleName().trimmed();
  QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
  if (!accessible)
    return {};
  // A label relation comes, for example, from a QLabel whose buddy is the widget. Labels with
  // blank text are passed over.
  for (const auto &[label, relation] : accessible->relations(QAccessible::Label))
    if (label && !label->text(QAccessible::Name).trimmed().isEmpty())
      return label->text(QAccessible::Name).trimmed();
  // A combo box that shows "Red" and has no label gives an empty name here, not "Red", so
  // CheckNames reports it.
  if (qobject_cast<QComboBox *>(widget))
    return {};
  return accessible->text(QAccessible::Name).trimmed();
}

/// Where \p widget lies in \p window's coordinates.
QRect PlaceIn(const QWidget *widget, const QWidget *window) {
  // mapTo needs the window to be an ancestor of the widget. The results share one origin, so
  // positions of controls with different parents can be compared.
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

bool TakesTab(const QWidget *widget, const QWidget *window) {
  // The test is on the TabFocus bit: StrongFocus contains it, ClickFocus does not. A widget with a
  // focus proxy hands the focus on, so it is not a stop itself.
  return widget->isVisibleTo(window) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
         !widget->focusProxy();
}

} // namespace

CDialogWalk::CDialogWalk(SDialogWalkChecks checks) : m_checks(std::move(checks)) {
  // The timer is only set up here; Run starts and stops it around each command.
  m_timer.setInterval(5);
  QObject::connect(&m_timer, &QTimer::timeout, [this] { OnTick(); });
}

CDialogWalk::~CDialogWalk() { m_timer.stop(); }

bool CDialogWalk::IsOwnWindow(const QWidget *window) {
  const std::string name = ClassOf(window);
  // Only the first letter of the demangled name decides: QFileDialog is Qt's, while a class in a
  // namespace, even an anonymous one, counts as the program's own.
  return !name.empty() && name[0] != 'Q';
}

std::string CDialogWalk::PlainText(const QString &text) {
  QString plain = text.section('\t', 0, 0);
  // A doubled ampersand stands for a literal one, so it is parked as a control character while the
  // mnemonic marks are removed. "&Save && Close...\tCtrl+S" loses its shortcut first and ends as
  // "Save & Close...".
  plain.replace("&&", "\x01").remove('&').replace("\x01", "&");
  return plain.trimmed().toStdString();
}

void CDialogWalk::Fault(const std::string &text) {
  // The steps are joined so that a finding tells how to get to it: steps A and B with the text "x"
  // give "A > B: x".
  std::string where;
  for (const std::string &step : m_path)
    where += (where.empty() ? "" : " > ") + step;
  m_faults.push_back(where + ": " + text);
}

bool CDialogWalk::Run(const std::string &path, const std::function<void()> &command,
                      const std::vector<QWidget *> &keep) {
  m_path = {path};
  const size_t met = m_met;
  // Taken before the command runs, so that windows which were already open are not met as if the
  // command had opened them.
  const std::set<QWidget *> before = ShownWindows();
  // This must come before the command. A modal dialog keeps command() from returning, and only a
  // tick inside the dialog's own event loop can meet and close it.
  m_timer.start();
  command();
  QApplication::processEvents();
  // Modal windows have been met from the timer by now. What is left are modeless windows that
  // stayed open after the command returned.
  for (QWidget *window : ShownWindows())
    if (!before.count(window) && std::find(keep.begin(), keep.end(), window) == keep.end())
      Meet(window, 0);
  m_timer.stop();
  m_path.clear();
  // The count also grows for message boxes and nested windows, so either of these makes the result
  // true.
  return m_met > met;
}

void CDialogWalk::OnTick() {
  QWidget *modal = QApplication::activeModalWidget();
  // The checks turn the event loop, so ticks arrive while a window is still being met. Without the
  // search in m_meeting the same window would be met again inside itself.
  if (!modal || std::find(m_meeting.begin(), m_meeting.end(), modal) != m_meeting.end())
    return;
  // The depth is the number of windows already being met: 0 for a dialog opened by the command, 1
  // for one opened from that dialog.
  Meet(modal, int(m_meeting.size()));
}

void CDialogWalk::Meet(QWidget *window, int depth) {
  // Any step that turns the event loop may delete the window; the guard then becomes null and the
  // steps that test it are left out.
  QPointer<QWidget> guard(window);
  ++m_met;
  // Entered before any events are processed, since OnTick looks here to tell a new modal window
  // from one in progress.
  m_meeting.push_back(window);
  // Kept as text now, because the title may change and the window may be gone by the time a
  // finding is written.
  const std::string name = Describe(window);
  m_windows.insert(name);
  m_path.push_back(name);
  // A timer does not fire again while its own handler runs: windows that
  // this one opens are met from a timer of its own.
  QTimer nested;
  nested.setInterval(5);
  QObject::connect(&nested, &QTimer::timeout, [this] { OnTick(); });
  // The timer is local, so it stops when this call returns and the outer handler's timer takes
  // over again.
  nested.start();
  if (std::getenv("KV_WALK_TRACE")) {
    std::string where;
    for (const std::string &step : m_path)
      where += step + " > ";
    std::fprintf(stderr, "walk: %s\n", where.c_str());
  }
  // Laid out and shown as the user sees it.
  QApplication::processEvents();
  // A message box only has its text recorded before it is closed. CheckHelp relies on this: it
  // waits for m_boxTexts to grow after pressing F1.
  if (auto *box = qobject_cast<QMessageBox *>(window)) {
    m_boxTexts.push_back(box->text().toStdString());
  } else if (guard) {
    if (IsOwnWindow(window)) {
      CheckNames(window, name);
      CheckTabOrder(window, name);
    }
    if (m_checks.fitsScreen)
      CheckFit(window, name);
    if (guard && IsOwnWindow(window) && qobject_cast<QDialog *>(window))
      CheckHelp(window, name);
    // Windows at depth 0 and 1 are explored. One at depth 2 is still checked and closed, but its
    // buttons are not pressed, which bounds the recursion.
    if (guard && IsOwnWindow(window) && depth < 2)
      Explore(window, depth);
  }
  if (guard)
    Close(window);
  // These undo the two pushes above. Nested calls have removed their own entries by now, so the
  // last ones belong to this window.
  m_path.pop_back();
  m_meeting.pop_back();
}

void CDialogWalk::CheckNames(QWidget *window, const std::string &where) {
  (void)where;
  // Names within one group box (a screen reader says the box's title as
  // the focus enters it).
  std::map<std::pair<const QGroupBox *, QString>, int> names;
  for (QWidget *widget : window->findChildren<QWidget *>()) {
    if (!widget->isVisibleTo(window) || !IsInputControl(widget) || InsideEmbeddedDialog(widget, window))
      continue;
    const QGroupBox *box = nullptr;
    // The nearest enclosing group box is the one that counts, so the loop ends as soon as one is
    // found.
    for (QWidget *w = widget->parentWidget(); w && w != window && !box; w = w->parentWidget())
      box = qobject_cast<QGroupBox *>(w);
    const QString spoken = SpokenName(widget);
    const std::string control = ClassOf(widget) + " " + widget->objectName().toStdString();
    // Only the first matching case is reported for a control. Repeats are reported when the count
    // reaches exactly 2, so three fields named "Width" in one box give one finding. The same name
    // in two different boxes is allowed, and controls outside a box are counted together under a
    // null box.
    if (spoken.isEmpty())
      Fault(control + " has no name a screen reader can say");
    else if (box && spoken == QString::fromStdString(PlainText(box->title())) &&
             widget->accessibleName().isEmpty())
      Fault(control + " is named only by its group box \"" + spoken.toStdString() + "\"");
    else if (++names[{box, spoken}] == 2)
      Fault("two controls are named \"" + spoken.toStdString() + "\" (one a " + control + ")");
  }
}

void CDialogWalk::CheckTabOrder(QWidget *window, const std::string &where) {
  (void)where;
  // The row of buttons lowest in the window.
  QDialogButtonBox *row = nullptr;
  for (QDialogButtonBox *box : window->findChildren<QDialogButtonBox *>())
    if (box->isVisibleTo(window) && !InsideEmbeddedDialog(box, window) &&
        (!row || PlaceIn(box, window).top() > PlaceIn(row, window).top()))
      row = box;
  if (!row)
    return;
  // The keys go to the active window, as the user's do.
  window->activateWindow();
  // Activation goes through the window system and may arrive later, so the loop is turned for up
  // to a second.
  SpinUntil([window] { return window->isActiveWindow(); }, 1000);
  if (!window->isActiveWindow()) {
    Fault("the window does not become the active one");
    return;
  }
  const int rowTop = PlaceIn(row, window).top();
  // The controls above the buttons that Tab stops at (of a group of radio
  // buttons the checked one: the arrow keys choose among them).
  std::set<QWidget *> pending;
  // The focus chain is a ring through the whole window, so the walk is complete when it comes back
  // to the window.
  for (QWidget *w = window->nextInFocusChain(); w != window; w = w->nextInFocusChain()) {
    auto *radio = qobject_cast<QAbstractButton *>(w);
    // QRect::bottom() is the last row inside the rectangle: a field at top 10 with height 20 has
    // bottom 29 and so lies above a button row at 30.
    if (TakesTab(w, window) && !row->isAncestorOf(w) && PlaceIn(w, window).bottom() < rowTop &&
        !InsideEmbeddedDialog(w, window) &&
        !(radio && radio->autoExclusive() && radio->isCheckable() && !radio->isChecked()))
      pending.insert(w);
  }
  if (pending.empty())
    return;
  // Pairs compare the top first and the left edge only on a tie, so (10, 200) comes before (40,
  // 5).
  QWidget *first = *std::min_element(pending.begin(), pending.end(), [&](QWidget *a, QWidget *b) {
    const QRect pa = PlaceIn(a, window);
    const QRect pb = PlaceIn(b, window);
    return std::pair(pa.top(), pa.left()) < std::pair(pb.top(), pb.left());
  });
  // From the first control (the top left one), Tab as the user presses it
  // reaches every control above the buttons before the buttons.
  QPointer<QWidget> guard(window);
  first->setFocus(Qt::TabFocusReason);
  if (QApplication::focusWidget() != first && !first->isAncestorOf(QApplication::focusWidget())) {
    Fault("the focus cannot be put on the " + ClassOf(first) + " " + first->objectName().toStdString());
    return;
  }
  // The limit ends the loop if Tab goes round without reaching the buttons or is swallowed by a
  // control. Four pending controls allow 18 presses.
  const size_t presses = 2 * pending.size() + 10;
  for (size_t i = 0; i < presses && guard; ++i) {
    QWidget *focus = QApplication::focusWidget();
    // If the focus is lost or moves to another window, the rest of the order cannot be judged, so
    // the check ends.
    if (!focus || focus->window() != window)
      return;
    if (std::getenv("KV_WALK_TRACE"))
      std::fprintf(stderr, "  tab at %s %s\n", ClassOf(focus).c_str(), focus->objectName().toStdString().c_str());
    // The parents are crossed off as well: a control made of several widgets is reached when the
    // focus is on a part inside it.
    for (QWidget *w = focus; w && w != window; w = w->parentWidget())
      pending.erase(w);
    // Tab enters a group of radio buttons on one of them: the group is
    // reached.
    if (auto *radio = qobject_cast<QAbstractButton *>(focus); radio && radio->autoExclusive())
      std::erase_if(pending, [radio](QWidget *w) {
        // Buttons exclude each other within a QButtonGroup or, without one, within the same
        // parent, so the same rule decides which are crossed off together.
        auto *other = qobject_cast<QAbstractButton *>(w);
        return other && other->autoExclusive() &&
               (radio->group() ? other->group() == radio->group()
                               : other->parentWidget() == radio->parentWidget());
      });
    if (pending.empty())
      return;
    if (row->isAncestorOf(focus)) {
      // The set is ordered by address, so the control named in the finding is any one of those
      // missed, not necessarily the topmost.
      QWidget *missed = *pending.begin();
      Fault("Tab reaches the button \"" + PlainText(focus->property("text").toString()) +
            "\" before the " + ClassOf(missed) + " " + missed->objectName().toStdString() +
            " \"" + SpokenName(missed).toStdString() + "\" above it");
      return;
    }
    QTest::keyClick(focus, Qt::Key_Tab);
  }
}

void CDialogWalk::CheckFit(QWidget *window, const std::string &where) {
  (void)where;
  const QScreen *screen = window->screen();
  if (!screen)
    return;
  // The available area leaves out panels and docks, and the frame geometry includes the title bar
  // and borders.
  const QRect area = screen->availableGeometry();
  const QRect frame = window->frameGeometry();
  if (!area.contains(frame)) {
    Fault("the window (" + std::to_string(frame.width()) + " x " + std::to_string(frame.height()) +
          " at " + std::to_string(frame.x()) + ", " + std::to_string(frame.y()) +
          ") does not fit the screen's " + std::to_string(area.width()) + " x " +
          std::to_string(area.height()));
    return;
  }
  for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
    if (!button->isVisibleTo(window) || !qobject_cast<QPushButton *>(button))
      continue;
    bool scrolled = false;
    // A button in a scroll area can be brought into view, so lying outside the window is no fault
    // for it.
    for (QWidget *w = button->parentWidget(); w && w != window; w = w->parentWidget())
      scrolled = scrolled || qobject_cast<QScrollArea *>(w);
    if (!scrolled && !window->rect().contains(PlaceIn(button, window)))
      Fault("the button \"" + PlainText(button->text()) + "\" lies outside the window");
  }
}

void CDialogWalk::CheckHelp(QWidget *window, const std::string &where) {
  (void)where;
  // An empty help text turns off the whole check, the one for the help context included.
  if (m_checks.helpText.empty() || qobject_cast<QMessageBox *>(window))
    return;
  if (m_checks.hasHelpId && !m_checks.hasHelpId(window))
    Fault("the dialog has no help context (resource number)");
  QPointer<QWidget> guard(window);
  // The count before the key press is also the index that the help box's text will get.
  const size_t before = m_boxTexts.size();
  QWidget *target = window->focusWidget() ? window->focusWidget() : window;
  QTest::keyClick(target, Qt::Key_F1);
  // The help box is met by the timer of the Meet call in progress, which records its text and
  // closes it. If the box is modal, that may already have happened inside keyClick, and this wait
  // ends at once.
  SpinUntil([&] { return m_boxTexts.size() > before || !guard; }, 2000);
  if (m_boxTexts.size() == before)
    Fault("F1 opens no help");
  else if (m_boxTexts[before].rfind(m_checks.helpText, 0) != 0)
    Fault("F1 opens \"" + m_boxTexts[before] + "\"");
}

void CDialogWalk::Explore(QWidget *window, int depth) {
  QPointer<QWidget> guard(window);
  // What opens more: buttons and menu items whose text ends with "...".
  std::vector<QPointer<QObject>> openers;
  // A button that reads only "..." has three characters and is left out; "Choose..." is taken.
  for (QPushButton *button : window->findChildren<QPushButton *>())
    if (button->isVisibleTo(window) && !InsideEmbeddedDialog(button, window) &&
        PlainText(button->text()).size() > 3 && PlainText(button->text()).ends_with("..."))
      openers.emplace_back(button);
  std::function<void(QMenu *)> collect = [&](QMenu *menu) {
    for (QAction *action : menu->actions()) {
      if (action->menu())
        collect(action->menu());
      else if (PlainText(action->text()).ends_with("..."))
        openers.emplace_back(action);
    }
  };
  for (QMenuBar *bar : window->findChildren<QMenuBar *>())
    for (QAction *action : bar->actions())
      if (action->menu())
        collect(action->menu());
  // The openers were gathered before the first click, and a click may delete some of them. The
  // pointers then turn null, and exploring ends at the first such one.
  for (const QPointer<QObject> &opener : openers) {
    if (!guard || !opener)
      return;
    auto *button = qobject_cast<QPushButton *>(opener);
    auto *action = qobject_cast<QAction *>(opener);
    if ((button && !button->isEnabled()) || (action && !action->isEnabled()))
      continue;
    // Menus update their items before they open.
    if (action)
      for (QObject *menu : action->associatedObjects())
        if (auto *popup = qobject_cast<QMenu *>(menu))
          Q_EMIT popup->aboutToShow();
    // The handlers of aboutToShow may have just disabled the item, so it is tested a second time.
    if (action && !action->isEnabled())
      continue;
    m_path.push_back(PlainText(button ? button->text() : action->text()));
    const std::set<QWidget *> before = ShownWindows();
    // For a modal dialog this call returns only after a tick has met and closed it. The loop below
    // handles windows that are still open afterwards.
    if (button)
      button->click();
    else
      action->trigger();
    QApplication::processEvents();
    for (QWidget *opened : ShownWindows())
      if (!before.count(opened) &&
          std::find(m_meeting.begin(), m_meeting.end(), opened) == m_meeting.end())
        Meet(opened, depth + 1);
    m_path.pop_back();
  }
}

void CDialogWalk::Close(QWidget *window) {
  QPointer<QWidget> guard(window);
  // An earlier check may have closed the window already, and a key sent now would serve no
  // purpose.
  if (!window->isVisible())
    return;
  QWidget *target = window->focusWidget() ? window->focusWidget() : window;
  QTest::keyClick(target, Qt::Key_Escape);
  SpinUntil([&] { return !guard || !guard->isVisible(); }, 500);
  if (!guard || !guard->isVisible())
    return;
  if (IsOwnWindow(window))
    Fault("Escape does not close the window");
  // reject() ends a dialog's exec() as a cancel does, so that the command waiting for it can
  // return and the walk can go on.
  if (auto *dialog = qobject_cast<QDialog *>(window))
    dialog->reject();
  else
    window->close();
  SpinUntil([&] { return !guard || !guard->isVisible(); }, 500);
}

bool IsWalkChild() { return std::getenv("KV_DIALOG_WALK_CHILD") != nullptr; }

EWalkScreen WalkChildScreen() {
  const char *screen = std::getenv("KV_DIALOG_WALK_CHILD");
  // A value other than "large", or none at all, gives the small screen.
  return screen && std::string(screen) == "large" ? EWalkScreen::Large : EWalkScreen::Small;
}

bool RunWalkChild(const std::string &filter, EWalkScreen screen, std::string &output) {
  const bool small = screen == EWalkScreen::Small;
  CTempFolder folder;
  const QString config = QString::fromStdString(folder.Path() + "/screen.json");
  {
    // The inner block closes the file, so its contents are written out before the child starts and
    // reads them.
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
      return false;
    file.write(QString(R"({"screens": [{"name": "walk", "x": 0, "y": 0, "width": %1, "height": %2,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(small ? 1024 : 1920)
                   .arg(small ? 768 : 1080)
                   .toUtf8());
  }
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
  environment.insert("QT_SCALE_FACTOR", small ? "2" : "1");
  environment.insert("KV_DIALOG_WALK_CHILD", small ? "small" : "large");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The arguments go to the process without a shell, so wildcards in the filter need no quoting.
  child.start(QCoreApplication::applicationFilePath(),
              {QString::fromStdString("--gtest_filter=" + filter)});
  if (!child.waitForStarted(10000))
    return false;
  child.waitForFinished(600000);
  output = child.readAll().toStdString();
  // A crash is told apart from a normal exit first, since the exit code means something only after
  // the latter.
  return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
}
