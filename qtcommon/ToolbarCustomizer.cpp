//===- ToolbarCustomizer.cpp - Customising a window's tool bars -----------===//

#include "qtcommon/ToolbarCustomizer.h"

#include "qtcommon/ToolbarCustomizeDialog.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QImageReader>
#include <QPixmap>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char *kCustomizeButton = "customizeButton";

/// Whether \p widget was hidden on purpose (a bar of a window not shown
/// yet is hidden, but not on purpose).
bool IsHiddenOnPurpose(const QWidget *widget) {
  // Both attributes are needed: a widget that was never shown already counts as hidden, and only
  // an explicit show or hide sets the first one. Save and IsBarShown rely on this, so a bar of an
  // unshown window is not recorded as switched off.
  return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
}

QSize Scaled(QSize size, double ratio) {
  // Each side is rounded on its own: 16 x 15 at a ratio of 1.5 gives 24 x 23.
  return QSize(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)));
}

/// The layout's description of the program's bars.
std::vector<SToolbarLayoutBar> Defaults(const std::vector<CToolbarCustomizer::SBar> &bars) {
  // The order of the bars is kept, because index i of the layout and index i of m_bars must mean
  // the same bar everywhere else.
  std::vector<SToolbarLayoutBar> defaults;
  for (const CToolbarCustomizer::SBar &bar : bars) {
    SToolbarLayoutBar layout;
    layout.id = bar.id;
    layout.title = bar.bar->windowTitle().toStdString();
    layout.buttons = bar.buttons;
    defaults.push_back(std::move(layout));
  }
  return defaults;
}

} // namespace

// Cuts a horizontal strip into images of the given size, left to right; an image's place in the
// result is the number the layout stores for a command. A strip that cannot be used gives an empty
// list.
std::vector<QIcon> LoadUserImages(const QString &path, QSize size) {
  if (size.isEmpty())
    return {};
  QImageReader reader(path);
  // The size is checked before any pixel is read.
  const QSize whole = reader.size();
  // A strip may be taller than one image, up to four times, but only its top row is used. A format
  // that cannot tell its size beforehand is refused here too.
  if (!whole.isValid() || whole.width() < size.width() || whole.height() < size.height() ||
      whole.height() > 4 * size.height())
    return {};
  // Whole images only: a strip 100 wide with images 16 wide holds 6, and the last 4 columns are
  // ignored.
  const int count = std::min(whole.width() / size.width(), kMaxUserImages);
  // The clip limits what is read to the images that will be cut, however wide the file is.
  reader.setClipRect(QRect(0, 0, count * size.width(), size.height()));
  const QImage strip = reader.read();
  if (strip.isNull())
    return {};
  std::vector<QIcon> images;
  for (int i = 0; i < count; ++i)
    images.emplace_back(QPixmap::fromImage(strip.copy(i * size.width(), 0, size.width(), size.height())));
  return images;
}

// The window owns the customizer. The bars get their drop handling here but stay without buttons
// until Load fills them, and m_bars starts in the same order as the layout.
CToolbarCustomizer::CToolbarCustomizer(QMainWindow *window, std::vector<SBar> bars, int firstUserId,
                                       SHooks hooks)
    : QObject(window), m_window(window), m_layout(Defaults(bars), firstUserId), m_hooks(std::move(hooks)) {
  for (const SBar &bar : bars) {
    m_bars.push_back(bar.bar);
    bar.bar->setAcceptDrops(true);
    bar.bar->installEventFilter(this);
  }
}

CToolbarCustomizer::~CToolbarCustomizer() {
  // The override cursor belongs to the whole application, so ending in the middle of a drag would
  // leave the drag cursor on for good.
  if (m_drag.moving)
    QApplication::restoreOverrideCursor();
}

QToolBar *CToolbarCustomizer::Bar(size_t index) const { return index < m_bars.size() ? m_bars[index] : nullptr; }

bool CToolbarCustomizer::IsBarShown(size_t index) const {
  // True also for a bar whose window is not on screen yet; it tells what the user chose, not what
  // can be seen.
  return index < m_bars.size() && !IsHiddenOnPurpose(m_bars[index]);
}

// The result is a layout index as well. Deleting a bar shifts the indexes after it, so menu
// handlers keep the bar's pointer and look the index up when they run. The pointer is only
// compared, not followed.
int CToolbarCustomizer::IndexOf(const QToolBar *bar) const {
  auto found = std::find(m_bars.begin(), m_bars.end(), bar);
  return found == m_bars.end() ? -1 : int(found - m_bars.begin());
}

QString CToolbarCustomizer::CommandText(int command) const {
  QAction *action = CommandAction(command);
  if (!action)
    return QString::number(command);
  QString text = action->text();
  if (const qsizetype tab = text.indexOf('\t'); tab >= 0)
    text.truncate(tab);
  // A doubled ampersand stands for a real one, a single one marks the access key. The doubled ones
  // are parked as a control character while the single ones are removed: "Save && &Close" becomes
  // "Save & Close".
  text.replace("&&", QString(QChar(0x1))).remove('&').replace(QChar(0x1), "&");
  if (text.isEmpty())
    text = action->toolTip();
  return text.trimmed();
}

// The answer is fixed at the first question. Fill puts user images on the same action, so asking
// the icon again later would take a user image for the command's own, and it could no longer be
// changed or removed.
bool CToolbarCustomizer::HasOwnImage(int command) const {
  auto known = m_ownImage.find(command);
  if (known != m_ownImage.end())
    return known->second;
  QAction *action = CommandAction(command);
  const bool own = action && !action->icon().isNull();
  m_ownImage[command] = own;
  return own;
}

//===----------------------------------------------------------------------===//
// Keeping
//===----------------------------------------------------------------------===//

void CToolbarCustomizer::Load() {
  if (m_hooks.settings) {
    std::unique_ptr<QSettings> settings = m_hooks.settings();
    m_layout.Load(*settings);
  }
  // Commands that no longer have an action must go before the bars are filled, since positions on
  // a bar are counted against the layout's entries.
  DropUnknownCommands();
  // The program's bars come first in the layout, so whatever lies beyond them is a user bar that
  // still needs its widget.
  for (size_t i = m_bars.size(); i < m_layout.Count(); ++i)
    m_bars.push_back(MakeUserBar(m_layout.Bar(i)));
  // Only hiding is applied; a visible bar is left alone, so it appears together with its window.
  for (size_t i = 0; i < m_bars.size(); ++i)
    if (!m_layout.Bar(i).visible)
      m_bars[i]->hide();
  FillAll();
  ApplyOptions();
}

void CToolbarCustomizer::Save() {
  // The widgets hold the truth about visibility, as a bar can be hidden without going through
  // SetBarVisible. The layout is brought up to date even when there are no settings to write.
  for (size_t i = 0; i < m_bars.size(); ++i)
    m_layout.SetVisible(i, !IsHiddenOnPurpose(m_bars[i]));
  if (!m_hooks.settings)
    return;
  std::unique_ptr<QSettings> settings = m_hooks.settings();
  m_layout.Save(*settings);
}

void CToolbarCustomizer::DropUnknownCommands() {
  for (size_t bar = 0; bar < m_layout.Count(); ++bar) {
    const std::vector<int> &buttons = m_layout.Bar(bar).buttons;
    // Runs backwards so that a removal does not shift the positions still to be visited.
    // Separators, stored as 0, have no action and are kept.
    for (size_t position = buttons.size(); position-- > 0;)
      if (buttons[position] != 0 && !CommandAction(buttons[position]))
        m_layout.RemoveButton(bar, position);
  }
}

// The image numbers stored per command stay as they are; a number outside the new list shows as an
// empty icon when Fill runs.
void CToolbarCustomizer::SetUserImages(std::vector<QIcon> images) {
  m_userImages = std::move(images);
  // Before Load the bars are filled once, by Load: buttons taken off a bar
  // before the event loop runs would stay (hidden) until the program ends.
  if (m_filled)
    FillAll();
}

//===----------------------------------------------------------------------===//
// Filling the bars
//===----------------------------------------------------------------------===//

QToolBar *CToolbarCustomizer::MakeUserBar(const SToolbarLayoutBar &layout) {
  auto *bar = new QToolBar(QString::fromStdString(layout.title), m_window);
  // QMainWindow recognises a bar by its object name when it saves and restores its state. The name
  // comes from the layout's id, not the title, so renaming keeps it: id 7 is "userToolbar7".
  bar->setObjectName(QString("userToolbar%1").arg(layout.id));
  bar->setAllowedAreas(Qt::AllToolBarAreas);
  bar->setMovable(true);
  bar->setFloatable(true);
  m_window->addToolBar(Qt::TopToolBarArea, bar);
  // The same preparation the constructor gives the program's bars; without it the bar would take
  // no drops.
  bar->setAcceptDrops(true);
  bar->installEventFilter(this);
  return bar;
}

void CToolbarCustomizer::FillAll() {
  // Every bar lets go of its boxes before any takes one: a box stands on
  // the first bar that holds its command.
  for (QToolBar *bar : m_bars)
    Clear(bar);
  for (size_t i = 0; i < m_bars.size(); ++i)
    Fill(i);
  m_filled = true;
}

void CToolbarCustomizer::Clear(QToolBar *bar) {
  // The list is a copy, so actions can be removed while walking it. A command's action is normally
  // only detached, as it is shared with other places and does not have the bar as its parent.
  for (QAction *action : bar->actions()) {
    bar->removeAction(action);
    // Separators and the customise button belong to the bar; a menu of the
    // customise button may still be running, so they go later.
    if (action->parent() == bar)
      action->deleteLater();
  }
}

// Builds one bar from its layout entry; the bar must have been cleared first. The order of the
// actions has to match the layout's buttons one to one, because DropPosition and FindButton turn
// an action's place into a layout position.
void CToolbarCustomizer::Fill(size_t index) {
  QToolBar *bar = m_bars[index];
  const SToolbarLayoutBar &layout = m_layout.Bar(index);
  const bool large = m_layout.Options().largeIcons;
  bar->setWindowTitle(QString::fromStdString(layout.title));
  bar->setIconSize(large ? Scaled(m_hooks.imageSize, m_hooks.largeRatio) : m_hooks.imageSize);
  bar->setToolButtonStyle(layout.textLabels ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  for (int command : layout.buttons) {
    if (command == 0) {
      bar->addSeparator();
      continue;
    }
    QAction *action = CommandAction(command);
    if (!action)
      continue;
    if (!HasOwnImage(command)) {
      // HasOwnImage has to be asked before the icon is set, which is when it remembers its answer.
      // The empty icon clears a user image that was taken away. The action is shared, so its icon
      // changes wherever the action is shown.
      const int image = m_layout.UserImage(command);
      action->setIcon(image >= 0 && size_t(image) < m_userImages.size() ? m_userImages[size_t(image)] : QIcon());
    }
    // A label under the image shows the command's text without its hints.
    if (action->iconText().contains('\t'))
      action->setIconText(CommandText(command));
    bar->addAction(action);
    QWidget *widget = bar->widgetForAction(action);
    if (!widget)
      continue;
    // A widget that outlives a refill comes here again; installing the same filter twice does not
    // make it run twice.
    widget->installEventFilter(this);
    auto *button = qobject_cast<QToolButton *>(widget);
    // An image button has the window's button size; a labelled one or one
    // without an image takes the size of its text.
    if (button && !layout.textLabels && !m_hooks.buttonSize.isEmpty() && !action->icon().isNull())
      button->setFixedSize(large ? Scaled(m_hooks.buttonSize, m_hooks.largeRatio) : m_hooks.buttonSize);
  }
  // It comes last, past the layout's buttons, so it never counts as a position and cannot be
  // dragged.
  AddCustomizeButton(bar);
}

void CToolbarCustomizer::AddCustomizeButton(QToolBar *bar) {
  auto *button = new QToolButton;
  button->setObjectName(kCustomizeButton);
  button->setArrowType(Qt::DownArrow);
  button->setAutoRaise(true);
  button->setToolTip("Customize...");
  button->setAccessibleName("Customize...");
  button->setPopupMode(QToolButton::InstantPopup);
  auto *menu = new QMenu(button);
  // The menu is filled each time it opens, so it shows the layout of that moment.
  connect(menu, &QMenu::aboutToShow, this, [this, menu, bar] { FillCustomizeMenu(menu, bar); });
  button->setMenu(menu);
  // The bar as parent is what tells Clear to delete this action. The action owns the button, and
  // the button owns the menu, so all three go together.
  auto *action = new QWidgetAction(bar);
  action->setDefaultWidget(button);
  action->setObjectName(kCustomizeButton);
  bar->addAction(action);
}

void CToolbarCustomizer::FillCustomizeMenu(QMenu *menu, QToolBar *bar) {
  menu->clear();
  const int index = IndexOf(bar);
  if (index < 0)
    return;
  const size_t barIndex = size_t(index);
  const SToolbarLayoutBar &layout = m_layout.Bar(barIndex);
  QMenu *addRemove = menu->addMenu("Add or Remove Buttons");
  QMenu *buttons = addRemove->addMenu(QString::fromStdString(layout.title));
  // A program bar offers its default buttons, then what the user added; a
  // user bar the ones it has.
  std::vector<int> offered = m_layout.DefaultButtons(barIndex);
  for (int command : layout.buttons)
    if (std::find(offered.begin(), offered.end(), command) == offered.end())
      offered.push_back(command);
  // Each command is offered once and separators are not. With defaults {3, 0, 4} and current
  // buttons {4, 7} the entries are 3 unchecked, 4 checked and 7 checked.
  std::vector<int> seen;
  for (int command : offered) {
    if (command == 0 || std::find(seen.begin(), seen.end(), command) != seen.end())
      continue;
    seen.push_back(command);
    QAction *entry = buttons->addAction(CommandText(command));
    if (QAction *action = CommandAction(command))
      entry->setIcon(action->icon());
    entry->setCheckable(true);
    const auto &current = layout.buttons;
    // Set before the signal is connected, otherwise filling the menu would itself count as a
    // change by the user.
    entry->setChecked(std::find(current.begin(), current.end(), command) != current.end());
    connect(entry, &QAction::toggled, this, [this, bar, command](bool on) {
      // Bar and position are looked up afresh, since the layout may have changed after the menu
      // was filled. A command switched on goes to the end of the bar.
      const int where = IndexOf(bar);
      if (where < 0)
        return;
      const std::vector<int> &now = m_layout.Bar(size_t(where)).buttons;
      auto found = std::find(now.begin(), now.end(), command);
      if (on && found == now.end())
        InsertButton(size_t(where), now.size(), command);
      else if (!on && found != now.end())
        RemoveButton(size_t(where), size_t(found - now.begin()));
    });
  }
  // Only a program bar has defaults to go back to.
  if (m_layout.IsDefaultBar(barIndex)) {
    addRemove->addSeparator();
    connect(addRemove->addAction("Reset Toolbar"), &QAction::triggered, this, [this, bar] {
      if (const int where = IndexOf(bar); where >= 0)
        ResetBar(size_t(where));
    });
  }
  if (QAction *customize = CommandAction(m_hooks.customizeCommand)) {
    menu->addSeparator();
    menu->addAction(customize);
  }
}

void CToolbarCustomizer::ApplyOptions() {
  // This is a setting of the whole application, not just of this window.
  QApplication::setEffectEnabled(Qt::UI_AnimateMenu, m_layout.Options().menuAnimations);
}

//===----------------------------------------------------------------------===//
// Changes
//===----------------------------------------------------------------------===//

void CToolbarCustomizer::Commit() {
  // Every change ends here. m_bars must already match the layout, since FillAll and Save walk both
  // by index. Changed comes last, so that listeners find the bars filled and the layout saved.
  FillAll();
  ApplyOptions();
  Save();
  Q_EMIT Changed();
}

bool CToolbarCustomizer::InsertButton(size_t bar, size_t position, int command) {
  // 0 is a separator and needs no action; any other command must have one, or its entry would have
  // no button and the positions after it would be off.
  if (command != 0 && !CommandAction(command))
    return false;
  if (!m_layout.InsertButton(bar, position, command))
    return false;
  Commit();
  return true;
}

bool CToolbarCustomizer::RemoveButton(size_t bar, size_t position) {
  if (!m_layout.RemoveButton(bar, position))
    return false;
  Commit();
  return true;
}

bool CToolbarCustomizer::MoveButton(size_t fromBar, size_t fromPosition, size_t toBar, size_t toPosition) {
  if (!m_layout.MoveButton(fromBar, fromPosition, toBar, toPosition))
    return false;
  Commit();
  return true;
}

int CToolbarCustomizer::CreateUserBar(const std::string &title) {
  const int index = m_layout.CreateUserBar(title);
  if (index < 0)
    return -1;
  m_bars.push_back(MakeUserBar(m_layout.Bar(size_t(index))));
  // A bar added to a window already on screen stays hidden until it is shown, and Save in Commit
  // would read that state.
  m_bars.back()->show();
  Commit();
  return index;
}

bool CToolbarCustomizer::RenameBar(size_t bar, const std::string &title) {
  if (!m_layout.RenameBar(bar, title))
    return false;
  Commit();
  return true;
}

bool CToolbarCustomizer::DeleteBar(size_t bar) {
  if (!m_layout.DeleteBar(bar))
    return false;
  // The layout has already dropped the bar, so m_bars must lose the same index before Commit. The
  // widget is deleted later, as events for it may still be under way.
  QToolBar *gone = m_bars[bar];
  m_bars.erase(m_bars.begin() + std::ptrdiff_t(bar));
  m_window->removeToolBar(gone);
  gone->deleteLater();
  Commit();
  return true;
}

bool CToolbarCustomizer::ResetBar(size_t bar) {
  if (!m_layout.ResetBar(bar))
    return false;
  Commit();
  return true;
}

void CToolbarCustomizer::ResetAll() {
  m_layout.ResetAll();
  Commit();
}

void CToolbarCustomizer::SetTextLabels(size_t bar, bool on) {
  m_layout.SetTextLabels(bar, on);
  Commit();
}

void CToolbarCustomizer::SetBarVisible(size_t bar, bool on) {
  if (bar >= m_bars.size())
    return;
  // Only the widget is changed; Save, called by Commit, carries the new state into the layout.
  m_bars[bar]->setVisible(on);
  Commit();
}

void CToolbarCustomizer::SetOptions(const SToolbarOptions &options) {
  m_layout.SetOptions(options);
  Commit();
}

void CToolbarCustomizer::SetUserImage(int command, int image) {
  m_layout.SetUserImage(command, image);
  Commit();
}

//===----------------------------------------------------------------------===//
// The dialog
//===----------------------------------------------------------------------===//

CToolbarCustomizeDialog *CToolbarCustomizer::OpenDialog() {
  // There is one dialog at a time, and a second call brings the open one to the front. While
  // m_dialog is set, buttons can be dragged without Alt and the bars accept commands from the
  // dialog.
  if (!m_dialog) {
    m_dialog = new CToolbarCustomizeDialog(*this, m_window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
  }
  m_dialog->show();
  m_dialog->raise();
  m_dialog->activateWindow();
  return m_dialog;
}

//===----------------------------------------------------------------------===//
// Quick customisation and drops
//===----------------------------------------------------------------------===//

size_t CToolbarCustomizer::DropPosition(const QToolBar *bar, const QPoint &point) const {
  // Gives the layout position before which a drop at this point goes: with button centres at 10,
  // 30 and 50, x = 25 gives 1 and x = 60 gives 3, the end. Buttons that are not visible, such as
  // those in the bar's overflow, are passed over.
  const int index = IndexOf(bar);
  if (index < 0)
    return 0;
  const size_t count = m_layout.Bar(size_t(index)).buttons.size();
  const QList<QAction *> actions = bar->actions();
  const bool vertical = bar->orientation() == Qt::Vertical;
  for (size_t i = 0; i < count && i < size_t(actions.size()); ++i) {
    const QWidget *widget = bar->widgetForAction(actions[qsizetype(i)]);
    if (!widget || !widget->isVisible())
      continue;
    const QPoint centre = widget->geometry().center();
    if (vertical ? point.y() < centre.y() : point.x() < centre.x())
      return i;
  }
  return count;
}

bool CToolbarCustomizer::FindButton(const QWidget *widget, size_t &bar, size_t &position) const {
  // Only a direct child of a known bar can match. The outputs are written only on success, and the
  // customise button is not found because it lies past the layout's count.
  const int index = IndexOf(qobject_cast<const QToolBar *>(widget->parentWidget()));
  if (index < 0)
    return false;
  const QList<QAction *> actions = m_bars[size_t(index)]->actions();
  const size_t count = m_layout.Bar(size_t(index)).buttons.size();
  for (size_t i = 0; i < count && i < size_t(actions.size()); ++i) {
    if (m_bars[size_t(index)]->widgetForAction(actions[qsizetype(i)]) == widget) {
      bar = size_t(index);
      position = i;
      return true;
    }
  }
  return false;
}

bool CToolbarCustomizer::eventFilter(QObject *watched, QEvent *event) {
  // Bars are tested first because they are widgets too. A result of true keeps the event from the
  // watched object.
  if (auto *bar = qobject_cast<QToolBar *>(watched); bar && IndexOf(bar) >= 0)
    return OnBarEvent(bar, event) || QObject::eventFilter(watched, event);
  if (auto *widget = qobject_cast<QWidget *>(watched))
    return OnButtonEvent(widget, event) || QObject::eventFilter(watched, event);
  return QObject::eventFilter(watched, event);
}

bool CToolbarCustomizer::OnButtonEvent(QWidget *button, QEvent *event) {
  switch (event->type()) {
  case QEvent::ToolTip: {
    // Swallowing the event is what switches the tips off; returning false below leaves the plain
    // tip to Qt.
    if (!m_layout.Options().toolTips)
      return true;
    auto *tool = qobject_cast<QToolButton *>(button);
    if (!tool || !tool->defaultAction() || !m_layout.Options().shortcutsInTips ||
        tool->defaultAction()->shortcut().isEmpty())
      return false;
    QAction *action = tool->defaultAction();
    // Gives, for example, "Open (Ctrl+O)". Both texts go in with one call, so a percent sign in
    // the tool tip is not taken for a placeholder.
    const QString tip = QString("%1 (%2)").arg(action->toolTip(), action->shortcut().toString(QKeySequence::NativeText));
    QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), tip, button);
    return true;
  }
  case QEvent::MouseButtonPress: {
    auto *mouse = static_cast<QMouseEvent *>(event);
    const bool quick = (mouse->modifiers() & Qt::AltModifier) || m_dialog;
    size_t bar = 0;
    size_t position = 0;
    if (mouse->button() != Qt::LeftButton || !quick || !FindButton(button, bar, position))
      return false;
    // The press is swallowed, so the command does not run, even if the mouse is released without
    // moving. The place noted here is the one FinishDrag takes the button from.
    m_drag = SDrag{true, false, bar, position, mouse->globalPosition().toPoint()};
    return true;
  }
  case QEvent::MouseMove: {
    if (!m_drag.pressed)
      return false;
    const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    // The distance is the sum of both directions: with a limit of 10, moving 6 right and 4 down
    // starts the drag. The cursor is set once, matching the single restore at the end.
    if (!m_drag.moving && (at - m_drag.start).manhattanLength() >= QApplication::startDragDistance()) {
      m_drag.moving = true;
      QApplication::setOverrideCursor(Qt::DragMoveCursor);
    }
    return true;
  }
  case QEvent::MouseButtonRelease: {
    if (!m_drag.pressed)
      return false;
    const bool moved = m_drag.moving;
    if (moved)
      QApplication::restoreOverrideCursor();
    const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    // Only the flags are cleared; bar and position stay for FinishDrag, which runs after this
    // event.
    m_drag.pressed = false;
    m_drag.moving = false;
    // The bars are refilled after the button has finished its event.
    if (moved)
      QMetaObject::invokeMethod(this, [this, at] { FinishDrag(at); }, Qt::QueuedConnection);
    return true;
  }
  default:
    return false;
  }
}

void CToolbarCustomizer::FinishDrag(const QPoint &globalPos) {
  for (size_t target = 0; target < m_bars.size(); ++target) {
    QToolBar *bar = m_bars[target];
    if (!bar->isVisible())
      continue;
    const QPoint local = bar->mapFromGlobal(globalPos);
    if (!bar->rect().contains(local))
      continue;
    // Counted with the dragged button still in place. Dragging A of A B C D to just before D gives
    // 3, then 2 once A is out, for B C A D. A drop just behind its own place comes back to the old
    // position and changes nothing.
    size_t position = DropPosition(bar, local);
    // Counted after the button has left its place.
    if (target == m_drag.bar && position > m_drag.position)
      --position;
    if (target != m_drag.bar || position != m_drag.position)
      MoveButton(m_drag.bar, m_drag.position, target, position);
    return;
  }
  // Dropped off the bars: the button goes.
  RemoveButton(m_drag.bar, m_drag.position);
}

bool CToolbarCustomizer::OnBarEvent(QToolBar *bar, QEvent *event) {
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // The cast holds for both cases, because QDragEnterEvent derives from QDragMoveEvent.
    auto *drag = static_cast<QDragMoveEvent *>(event);
    if (!m_dialog || !drag->mimeData()->hasFormat(kToolbarCommandMime))
      return false;
    // A copy, so that the source does not treat its entry as moved away.
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    return true;
  }
  case QEvent::Drop: {
    auto *drop = static_cast<QDropEvent *>(event);
    if (!drop->mimeData()->hasFormat(kToolbarCommandMime))
      return false;
    bool ok = false;
    // The data is the command's number as decimal text; anything else is left unhandled.
    const int command = QString::fromLatin1(drop->mimeData()->data(kToolbarCommandMime)).toInt(&ok);
    const int index = IndexOf(bar);
    if (!ok || index < 0)
      return false;
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    // Worked out at once, while the bar still looks as it did when the user let go. The insertion
    // waits until the drop event is over, because it rebuilds the bars.
    const size_t position = DropPosition(bar, drop->position().toPoint());
    QMetaObject::invokeMethod(
        this, [this, index, position, command] { InsertButton(size_t(index), position, command); },
        Qt::QueuedConnection);
    return true;
  }
  default:
    return false;
  }
}
