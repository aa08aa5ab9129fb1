//===- MainFrameBars.cpp - Tool bars and status bar of the main window ----===//

#include "app/common/CommandIds.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MyMFCToolBar.h"
#include "app/frame/Profile.h"
#include "document/KelvanorDoc.h"
#include "qtcommon/LockKeyPanes.h"
#include "qtcommon/ToolbarCustomizer.h"
#include "training/TeachRunState.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSettings>
#include <QSizeGrip>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>

namespace {

/// A status-bar pane: as wide as its placeholder text, or as its text where
/// that is wider, while the bar has room. In a narrower window it gives up
/// width, and a text that no longer fits ends in an ellipsis, rather than
/// lying over its neighbours (and the window can still be made that narrow).
/// The whole text is then the pane's tool tip. A pane that keeps its width
/// (a lock key's, empty while the key is off) needs its placeholder's width
/// whatever it shows, so that the panes do not move as its text comes and
/// goes.
class CStatusPane final : public QLabel {
public:
  CStatusPane(QWidget *parent, const QString &placeholder, bool keepsWidth)
      : QLabel(parent), m_keepsWidth(keepsWidth) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_width = WidthFor(placeholder);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  }
  QSize sizeHint() const override {
    return {std::max(m_width, WidthFor(text())), QLabel::sizeHint().height()};
  }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
  /// The width that shows the text whole (for a pane that keeps its width,
  /// at least its placeholder's).
  int TextWidth() const {
    const int width = WidthFor(text());
    return m_keepsWidth ? std::max(width, m_width) : width;
  }

protected:
  void paintEvent(QPaintEvent *event) override {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
    // A text cut short shows whole in the pane's tool tip (assistive tools
    // read the whole text anyway).
    const QString tip = shown == text() ? QString() : text();
    if (toolTip() != tip)
      setToolTip(tip);
  }

private:
  /// The width that shows \p text whole.
  int WidthFor(const QString &text) const {
    return fontMetrics().horizontalAdvance(text) + 2 * frameWidth() + 6;
  }

  int m_width = 0;
  bool m_keepsWidth = false;
};

/// Shares a narrow status bar out among its panes: first what each pane's
/// text needs, then room for the menu and tool tip prompts on the left, then
/// the rest of the panes' full widths in proportion. Only when the texts do
/// not fit either does every pane give up width in proportion (its text
/// ending in an ellipsis).
class CStatusPaneFitter final : public QObject {
public:
  explicit CStatusPaneFitter(QStatusBar &bar) : QObject(&bar), m_bar(bar) {
    bar.installEventFilter(this);
  }
  void Add(CStatusPane *pane) { m_panes.push_back(pane); }

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == &m_bar &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
      Fit();
    return QObject::eventFilter(watched, event);
  }

private:
  // The bar's own layout: a spacing before the first pane, gaps between the
  // panes, and a gap and a spacing before the size grip.
  static constexpr int kLeading = 2;
  static constexpr int kGap = 6;
  /// The most the prompts take from the panes' spare room (and at most a
  /// quarter of the bar).
  static constexpr int kPromptRoom = 320;

  void Fit() {
    std::vector<CStatusPane *> shown;
    int full = 0, texts = 0;
    for (CStatusPane *pane : m_panes) {
      if (pane->isHidden())
        continue;
      shown.push_back(pane);
      full += pane->sizeHint().width();
      texts += pane->TextWidth();
    }
    if (shown.empty())
      return;
    int room = m_bar.width() - kLeading - kGap * int(shown.size() - 1);
    if (const QSizeGrip *grip = m_bar.findChild<QSizeGrip *>(); grip && grip->isVisible())
      room -= kGap + 1 + grip->width();
    room -= std::clamp(room - texts, 0, std::min(kPromptRoom, m_bar.width() / 4));
    for (CStatusPane *pane : shown) {
      const int whole = pane->sizeHint().width(), text = pane->TextWidth();
      int width = whole;
      if (room < texts)
        width = texts > 0 ? text * std::max(room, 0) / texts : 0;
      else if (room < full)
        width = text + (whole - text) * (room - texts) / std::max(full - texts, 1);
      if (pane->maximumWidth() != width)
        pane->setMaximumWidth(width);
    }
  }

  QStatusBar &m_bar;
  std::vector<CStatusPane *> m_panes;
};

constexpr const char *kBarStateValue = "BarState";
constexpr int kBarStateVersion = 1;
constexpr int kImageSize = 23;
constexpr int kButtonWidth = 36;
constexpr int kButtonHeight = 30;
/// How much larger the images are with "Large icons".
constexpr double kLargeImageRatio = 2.0;
/// The room the window's layout leaves between two bars of a row (at most).
constexpr int kToolbarGap = 4;
/// The numbers of the user's tool bars (ten).
constexpr int kUserToolbarFirst = 59432;

/// The image of tool bar button \p id: the icon theme's standard image
/// where the desktop has one, else the program's own.
QIcon ButtonIcon(int id) {
  const SButtonIcon icon = ButtonIconOf(id);
  const QIcon own(QString(":/icons/%1.svg").arg(QString::fromLatin1(icon.own)));
  if (*icon.theme == '\0')
    return own;
  return QIcon::fromTheme(QString::fromLatin1(icon.theme), own);
}

} // namespace

void CMainFrame::CreateToolbars() {
  // The bars are filled by the customiser from their layout; here they get
  // their places, their images and the boxes that stand for three buttons.
  const std::vector<SToolbarInfo> &bars = MainToolbars();
  std::vector<CToolbarCustomizer::SBar> defaults;
  for (size_t index = 0; index < bars.size(); ++index) {
    const SToolbarInfo &info = bars[index];
    auto *bar = new CMyMFCToolBar(QString::fromLatin1(info.title), this);
    bar->setObjectName(QString("toolbar%1").arg(index + 1));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    bar->setFloatable(true);
    bar->setMovable(true);
    for (int id : info.buttons) {
      if (id == 0)
        continue;
      if (const int width = ToolbarComboWidth(id)) {
        CreateToolbarCombo(id, width, bar);
        continue;
      }
      if (QAction *action = Action(id))
        action->setIcon(ButtonIcon(id));
    }
    // The bar's show/hide command carries its title.
    if (QAction *toggle = Action(info.toggleId)) {
      toggle->setText(QString::fromLatin1(info.title));
      toggle->setToolTip(QString::fromLatin1(info.title));
    }
    m_toolbars.push_back(bar);
    defaults.push_back({bar, int(index) + 1, info.buttons});
  }
  DockToolbarsInRows(ToolbarArrangements().front());

  if (QAction *customize = Action(cmd::kCustomize))
    customize->setText("Customize...");
  CToolbarCustomizer::SHooks hooks;
  hooks.action = [this](int id) -> QAction * {
    auto box = m_comboActions.find(id);
    return box != m_comboActions.end() ? box->second : Action(id);
  };
  hooks.menus = [this] {
    std::vector<QMenu *> menus;
    for (QAction *top : menuBar()->actions())
      if (top->menu())
        menus.push_back(top->menu());
    return menus;
  };
  hooks.settings = [] { return OpenProfile(); };
  hooks.customizeCommand = cmd::kCustomize;
  hooks.imageSize = QSize(kImageSize, kImageSize);
  hooks.buttonSize = QSize(kButtonWidth, kButtonHeight);
  hooks.largeRatio = kLargeImageRatio;
  m_customizer = new CToolbarCustomizer(this, std::move(defaults), kUserToolbarFirst, std::move(hooks));
  m_customizer->Load();
}

void CMainFrame::CreateToolbarCombo(int id, int width, QWidget *bar) {
  auto *combo = new QComboBox(bar);
  combo->setObjectName(QString("combo%1").arg(id));
  combo->setEditable(false);
  combo->setFixedWidth(width);
  combo->setFocusPolicy(Qt::TabFocus);
  combo->setToolTip(QString::fromStdString(CommandToolTip(id)));
  // Assistive tools name the box by its command, also while it is empty.
  combo->setAccessibleName(combo->toolTip());
  const int rowHeight = std::max(1, combo->fontMetrics().height() + 4);
  combo->setMaxVisibleItems(std::max(1, kToolbarComboDropHeight / rowHeight));
  combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_combos[id] = combo;
  if (id == cmd::kScriptCombo) {
    // The status prompt of the scripts box is the chosen script.
    connect(combo, &QComboBox::currentTextChanged, this,
            [combo](const QString &text) { combo->setStatusTip(text); });
  }
  // The box stands on whichever bar holds its command; the action keeps it
  // while no bar does.
  auto *action = new QWidgetAction(this);
  action->setData(id);
  action->setText(QString::fromStdString(CommandToolTip(id)));
  action->setDefaultWidget(combo);
  m_comboActions[id] = action;
}

void CMainFrame::CreateStatusBar() {
  QStatusBar *bar = statusBar();
  bar->setObjectName("statusBar");
  auto *fitter = new CStatusPaneFitter(*bar);
  auto addPane = [this, bar, fitter](int id, const char *placeholder, bool keepsWidth = false) {
    auto *label = new CStatusPane(bar, QString::fromLatin1(placeholder), keepsWidth);
    label->setObjectName(QString("pane%1").arg(id));
    bar->addPermanentWidget(label);
    fitter->Add(label);
    m_panes[id] = label;
    return label;
  };
  for (const SStatusPane &pane : MainStatusPanes())
    addPane(pane.id, pane.placeholder);
  // The lock-key panes, where the desktop tells the keys' state; elsewhere
  // they stay hidden.
  auto *lockKeys = new CLockKeyPanes(this);
  for (ELockKey key : {LK_CAPS, LK_NUM})
    lockKeys->Add(key, addPane(CLockKeyPanes::PaneId(key), CLockKeyPanes::PaneText(key), true));
  m_paneTexts[101] = [this] { return m_doc.OnUpdateNetErrorPane(); };
  m_paneTexts[102] = [this] { return m_doc.OnUpdateStepPane(); };
  m_paneTexts[104] = [this] { return m_doc.OnUpdateStockPane(); };
  m_paneTexts[105] = [this] { return m_doc.OnUpdateNetContentPane(); };
  m_paneTexts[106] = [this] { return m_doc.OnUpdatePositionPane(); };
  m_paneTexts[59142] = [this] { return m_doc.OnUpdateSpeedPane(); };
  // Whether WebLink is switched on shows beside the document's panes.
  addPane(kWebLinkPane, "WebLink Off");
  m_paneTexts[kWebLinkPane] = [] { return std::string(IsWeblinkActive() ? "WebLink On" : "WebLink Off"); };
}

CMyMFCToolBar *CMainFrame::Toolbar(int index) const {
  return index >= 0 && index < int(m_toolbars.size()) ? m_toolbars[size_t(index)] : nullptr;
}

QComboBox *CMainFrame::ComboBox(int id) const {
  auto it = m_combos.find(id);
  return it == m_combos.end() ? nullptr : it->second;
}

QComboBox *CMainFrame::RelationCombo() const { return ComboBox(cmd::kRelationCombo); }
QComboBox *CMainFrame::TeacherCombo() const { return ComboBox(cmd::kTeacherCombo); }
QComboBox *CMainFrame::ScriptCombo() const { return ComboBox(cmd::kScriptCombo); }

QLabel *CMainFrame::StatusPane(int id) const {
  auto it = m_panes.find(id);
  return it == m_panes.end() ? nullptr : it->second;
}

void CMainFrame::SetPaneText(int id, std::function<std::string()> text) { m_paneTexts[id] = std::move(text); }

void CMainFrame::UpdateBarsAndPanes() {
  // Every command, not only the bars' buttons: assistive tools read and
  // press menu items without opening their menus.
  UpdateAllCommands();
  for (QToolBar *bar : m_customizer ? m_customizer->Bars() : std::vector<QToolBar *>()) {
    if (!bar->isVisible())
      continue;
    for (QAction *action : bar->actions()) {
      // The document words some tips by its state (undo, redo, scripts).
      std::string tip;
      if (m_toolTips && m_toolTips(action->data().toInt(), tip) &&
          action->toolTip() != QString::fromStdString(tip))
        action->setToolTip(QString::fromStdString(tip));
    }
  }
  for (auto &[id, combo] : m_combos) {
    // A box without a handler stays usable; its owner fills it.
    if (m_router.IsHandled(id))
      combo->setEnabled(m_router.Update(id).enabled);
  }
  UpdatePanes();
}

void CMainFrame::UpdatePanes() {
  for (auto &[id, text] : m_paneTexts) {
    QLabel *pane = StatusPane(id);
    if (pane && text) {
      const QString shown = QString::fromStdString(text());
      if (pane->text() != shown)
        pane->setText(shown);
    }
  }
}

void CMainFrame::DockToolbarsInRows(const ToolbarRows &rows) {
  // Taking a bar out hides it: each is shown again as it was.
  std::vector<bool> hidden;
  for (CMyMFCToolBar *bar : m_toolbars) {
    hidden.push_back(bar->isHidden());
    if (toolBarBreak(bar))
      removeToolBarBreak(bar);
    removeToolBar(bar);
    // A floating bar becomes a child of the frame again.
    if (bar->isWindow())
      bar->setWindowFlags(Qt::Widget);
  }
  for (size_t row = 0; row < rows.size(); ++row) {
    if (row > 0)
      addToolBarBreak(Qt::TopToolBarArea);
    for (int index : rows[row])
      addToolBar(Qt::TopToolBarArea, m_toolbars[size_t(index)]);
  }
  for (size_t index = 0; index < m_toolbars.size(); ++index)
    m_toolbars[index]->setHidden(hidden[index]);
}

ToolbarRows CMainFrame::CurrentToolbarRows() const {
  std::vector<std::pair<QPoint, int>> places;
  for (size_t index = 0; index < m_toolbars.size(); ++index) {
    const CMyMFCToolBar *bar = m_toolbars[index];
    if (bar->isHidden() || bar->isFloating() || toolBarArea(bar) != Qt::TopToolBarArea)
      return {};
    places.push_back({bar->geometry().topLeft(), int(index)});
  }
  // A bar of the user's among them: the arrangement is the user's.
  for (const QToolBar *bar : findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
    const bool own = std::find(m_toolbars.begin(), m_toolbars.end(), bar) != m_toolbars.end();
    if (!own && !bar->isHidden() && !bar->isFloating() && toolBarArea(bar) == Qt::TopToolBarArea)
      return {};
  }
  std::sort(places.begin(), places.end(), [](const auto &a, const auto &b) {
    return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
  });
  ToolbarRows rows;
  int top = -1;
  for (const auto &[place, index] : places) {
    if (rows.empty() || place.y() != top)
      rows.emplace_back();
    top = place.y();
    rows.back().push_back(index);
  }
  return rows;
}

void CMainFrame::FitToolbarRows() {
  if (!isVisible())
    return;
  const ToolbarRows rows = CurrentToolbarRows();
  const std::vector<ToolbarRows> &arrangements = ToolbarArrangements();
  if (std::find(arrangements.begin(), arrangements.end(), rows) == arrangements.end())
    return;
  DockToolbarsToFit(rows);
}

void CMainFrame::DockToolbarsToFit(const ToolbarRows &current) {
  // The bars' widths with their boxes at their own widths and at their
  // least.
  std::vector<int> full, least;
  for (CMyMFCToolBar *bar : m_toolbars) {
    bar->layout()->invalidate();
    int width = bar->sizeHint().width(), room = 0;
    for (const auto &[id, combo] : m_combos) {
      if (combo->parentWidget() != bar)
        continue;
      width += ToolbarComboWidth(id) - combo->maximumWidth();
      room += ToolbarComboWidth(id) - ToolbarComboLeastWidth(id);
    }
    full.push_back(width);
    least.push_back(width - room);
  }
  const ToolbarRows &rows = ToolbarRowsFor(full, least, width(), kToolbarGap);
  if (rows != current)
    DockToolbarsInRows(rows);
  // A row still too wide takes the room from its boxes, each in proportion
  // to what it can give.
  for (const std::vector<int> &row : rows) {
    const int excess = ToolbarRowWidth(row, full, kToolbarGap) - width();
    std::vector<std::pair<int, QComboBox *>> boxes;
    int room = 0;
    for (const auto &[id, combo] : m_combos) {
      for (int index : row) {
        if (combo->parentWidget() != m_toolbars[size_t(index)])
          continue;
        boxes.push_back({id, combo});
        room += ToolbarComboWidth(id) - ToolbarComboLeastWidth(id);
      }
    }
    for (const auto &[id, combo] : boxes) {
      const int own = ToolbarComboWidth(id), spare = own - ToolbarComboLeastWidth(id);
      const int cut = excess <= 0 || room <= 0 ? 0 : std::min(spare, (excess * spare + room - 1) / room);
      if (combo->maximumWidth() != own - cut)
        combo->setFixedWidth(own - cut);
    }
  }
}

void CMainFrame::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  if (m_fitToolbarsDue)
    return;
  // The bars' places follow the new width once the layout has placed them.
  m_fitToolbarsDue = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_fitToolbarsDue = false;
        FitToolbarRows();
      },
      Qt::QueuedConnection);
}

void CMainFrame::ToggleToolbar(int index) {
  CMyMFCToolBar *bar = Toolbar(index);
  if (!bar)
    return;
  bar->setVisible(bar->isHidden());
}

void CMainFrame::DockAndShowAllToolbars() {
  // Every bar visible, none floating, then the two rows below the menu bar
  // (more where the window is narrower).
  const ToolbarRows &twoRows = ToolbarArrangements().front();
  DockToolbarsInRows(twoRows);
  for (CMyMFCToolBar *bar : m_toolbars)
    bar->show();
  DockToolbarsToFit(twoRows);
  menuBar()->show();
}

QMenu *CMainFrame::createPopupMenu() {
  // The bars' context menu lists the bars with their marks, then
  // "Customize...".
  auto *menu = new QMenu(this);
  FillToolbarList(menu);
  return menu;
}

void CMainFrame::FillToolbarList(QMenu *menu) {
  menu->clear();
  for (const SToolbarInfo &info : MainToolbars()) {
    if (QAction *toggle = Action(info.toggleId)) {
      UpdateAction(toggle);
      menu->addAction(toggle);
    }
  }
  // The user's bars follow the program's.
  if (!m_customizer)
    return;
  for (size_t i = m_toolbars.size(); i < m_customizer->Bars().size(); ++i)
    menu->addAction(m_customizer->Bar(i)->toggleViewAction());
  menu->addSeparator();
  menu->addAction(Action(cmd::kCustomize));
}

void CMainFrame::OnCustomize() { m_customizer->OpenDialog(); }

void CMainFrame::SaveBarState() {
  m_customizer->Save();
  auto profile = OpenProfile();
  profile->setValue(kBarStateValue, saveState(kBarStateVersion));
}

bool CMainFrame::RestoreBarState() {
  auto profile = OpenProfile();
  const QByteArray state = profile->value(kBarStateValue).toByteArray();
  return !state.isEmpty() && restoreState(state, kBarStateVersion);
}
