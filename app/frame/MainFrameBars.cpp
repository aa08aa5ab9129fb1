//===- MainFrameBars.cpp - Tool bars and status bar of the main window ----===//

#include "app/common/CommandIds.h"
#include "app/frame/FrameMenus.h"
#include "app/frame/MainFrame.h"
#include "app/frame/MyMFCToolBar.h"
#include "app/frame/Profile.h"
#include "document/KelvanorDoc.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr const char *kBarStateValue = "BarState";
constexpr int kBarStateVersion = 1;
constexpr int kImageSize = 23;
constexpr int kButtonWidth = 36;
constexpr int kButtonHeight = 30;

/// Up to three letters that stand for \p tip on a button image: the
/// initials of its words (letters and digits only).
QString Abbreviation(const QString &tip) {
  QString letters;
  for (const QString &word : tip.split(QRegularExpression("[^A-Za-z0-9:]+"), Qt::SkipEmptyParts)) {
    if (word == "of" || word == "to" || word == "the" || word == "on" || word == "and")
      continue;
    letters += word.front();
    if (letters.size() == 3)
      break;
  }
  return letters;
}

/// The image of tool bar button \p id: a standard image where the desktop
/// has one, else a tile with the command's initials.
QIcon ButtonIcon(int id, const QString &tip) {
  const QStyle *style = QApplication::style();
  switch (id) {
  case cmd::kFileNew:
    return style->standardIcon(QStyle::SP_FileIcon);
  case cmd::kFileOpen:
    return style->standardIcon(QStyle::SP_DialogOpenButton);
  case cmd::kFileSave:
    return style->standardIcon(QStyle::SP_DialogSaveButton);
  case cmd::kEditUndo:
    return style->standardIcon(QStyle::SP_ArrowBack);
  case cmd::kEditRedo:
    return style->standardIcon(QStyle::SP_ArrowForward);
  case cmd::kEditDelete:
    return style->standardIcon(QStyle::SP_TrashIcon);
  case cmd::kContextHelp:
    return style->standardIcon(QStyle::SP_TitleBarContextHelpButton);
  case cmd::kStartThinking:
  case cmd::kStartTeacher:
    return style->standardIcon(QStyle::SP_MediaPlay);
  case cmd::kStopThinking:
  case cmd::kStopTeacher:
    return style->standardIcon(QStyle::SP_MediaStop);
  case cmd::kSuspendScript:
    return style->standardIcon(QStyle::SP_MediaPause);
  case cmd::kAbortScript:
    return style->standardIcon(QStyle::SP_BrowserStop);
  default:
    break;
  }
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // One tint per bar region of numbers keeps neighbouring buttons apart.
  const int hue = (id * 37) % 360;
  painter.setPen(QColor::fromHsv(hue, 140, 120));
  painter.setBrush(QColor::fromHsv(hue, 60, 245));
  painter.drawRoundedRect(QRectF(0.5, 0.5, kImageSize - 1, kImageSize - 1), 4, 4);
  QFont font = painter.font();
  const QString letters = Abbreviation(tip);
  font.setPixelSize(letters.size() > 2 ? 8 : 10);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor::fromHsv(hue, 200, 70));
  painter.drawText(QRect(0, 0, kImageSize, kImageSize), Qt::AlignCenter, letters);
  return QIcon(pixmap);
}

} // namespace

void CMainFrame::CreateToolbars() {
  const std::vector<SToolbarInfo> &bars = MainToolbars();
  for (size_t index = 0; index < bars.size(); ++index) {
    const SToolbarInfo &info = bars[index];
    auto *bar = new CMyMFCToolBar(QString::fromLatin1(info.title), this);
    bar->setObjectName(QString("toolbar%1").arg(index + 1));
    bar->setIconSize(QSize(kImageSize, kImageSize));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    bar->setFloatable(true);
    bar->setMovable(true);
    for (int id : info.buttons) {
      if (id == 0) {
        bar->addSeparator();
        continue;
      }
      if (const int width = ToolbarComboWidth(id)) {
        auto *combo = new QComboBox(bar);
        combo->setObjectName(QString("combo%1").arg(id));
        combo->setEditable(false);
        combo->setFixedWidth(width);
        combo->setFocusPolicy(Qt::TabFocus);
        combo->setToolTip(QString::fromStdString(CommandToolTip(id)));
        const int rowHeight = std::max(1, combo->fontMetrics().height() + 4);
        combo->setMaxVisibleItems(std::max(1, kToolbarComboDropHeight / rowHeight));
        combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        bar->addWidget(combo);
        m_combos[id] = combo;
        if (id == cmd::kScriptCombo) {
          // The status prompt of the scripts box is the chosen script.
          connect(combo, &QComboBox::currentTextChanged, this,
                  [combo](const QString &text) { combo->setStatusTip(text); });
        }
        continue;
      }
      QAction *action = Action(id);
      if (!action)
        continue;
      action->setIcon(ButtonIcon(id, action->toolTip()));
      bar->addAction(action);
      if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)))
        button->setFixedSize(kButtonWidth, kButtonHeight);
    }
    // The bar's show/hide command carries its title.
    if (QAction *toggle = Action(info.toggleId)) {
      toggle->setText(QString::fromLatin1(info.title));
      toggle->setToolTip(QString::fromLatin1(info.title));
    }
    m_toolbars.push_back(bar);
  }
  DockToolbarsInDefaultRows();
}

void CMainFrame::CreateStatusBar() {
  QStatusBar *bar = statusBar();
  bar->setObjectName("statusBar");
  for (const SStatusPane &pane : MainStatusPanes()) {
    auto *label = new QLabel(bar);
    label->setObjectName(QString("pane%1").arg(pane.id));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The placeholder's width is the pane's width.
    const int width = label->fontMetrics().horizontalAdvance(QString::fromLatin1(pane.placeholder));
    label->setFixedWidth(width + 2 * label->frameWidth() + 6);
    bar->addPermanentWidget(label);
    m_panes[pane.id] = label;
  }
  m_paneTexts[101] = [this] { return m_doc.OnUpdateNetErrorPane(); };
  m_paneTexts[102] = [this] { return m_doc.OnUpdateStepPane(); };
  m_paneTexts[104] = [this] { return m_doc.OnUpdateStockPane(); };
  m_paneTexts[105] = [this] { return m_doc.OnUpdateNetContentPane(); };
  m_paneTexts[106] = [this] { return m_doc.OnUpdatePositionPane(); };
  m_paneTexts[59142] = [this] { return m_doc.OnUpdateSpeedPane(); };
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
  for (CMyMFCToolBar *bar : m_toolbars) {
    if (!bar->isVisible())
      continue;
    for (QAction *action : bar->actions()) {
      UpdateAction(action);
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
  for (auto &[id, text] : m_paneTexts) {
    QLabel *pane = StatusPane(id);
    if (pane && text) {
      const QString shown = QString::fromStdString(text());
      if (pane->text() != shown)
        pane->setText(shown);
    }
  }
}

void CMainFrame::DockToolbarsInDefaultRows() {
  // Menu bar, then "Basic + Edit", "Scripting", "View"; below them
  // "Operate", "Connect".
  addToolBar(Qt::TopToolBarArea, m_toolbars[kToolbarBasicEdit]);
  addToolBar(Qt::TopToolBarArea, m_toolbars[kToolbarScripting]);
  addToolBar(Qt::TopToolBarArea, m_toolbars[kToolbarView]);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, m_toolbars[kToolbarOperate]);
  addToolBar(Qt::TopToolBarArea, m_toolbars[kToolbarConnect]);
}

void CMainFrame::ToggleToolbar(int index) {
  CMyMFCToolBar *bar = Toolbar(index);
  if (!bar)
    return;
  bar->setVisible(bar->isHidden());
}

void CMainFrame::DockAndShowAllToolbars() {
  // Every bar visible, none floating, then the two rows below the menu bar.
  for (CMyMFCToolBar *bar : m_toolbars) {
    if (toolBarBreak(bar))
      removeToolBarBreak(bar);
    removeToolBar(bar);
    // A floating bar becomes a child of the frame again.
    if (bar->isWindow())
      bar->setWindowFlags(Qt::Widget);
  }
  DockToolbarsInDefaultRows();
  for (CMyMFCToolBar *bar : m_toolbars)
    bar->show();
  menuBar()->show();
}

QMenu *CMainFrame::createPopupMenu() {
  // The bars' context menu lists the five bars with their marks.
  auto *menu = new QMenu(this);
  for (const SToolbarInfo &info : MainToolbars()) {
    if (QAction *toggle = Action(info.toggleId)) {
      UpdateAction(toggle);
      menu->addAction(toggle);
    }
  }
  return menu;
}

void CMainFrame::SaveBarState() {
  auto profile = OpenProfile();
  profile->setValue(kBarStateValue, saveState(kBarStateVersion));
}

bool CMainFrame::RestoreBarState() {
  auto profile = OpenProfile();
  const QByteArray state = profile->value(kBarStateValue).toByteArray();
  return !state.isEmpty() && restoreState(state, kBarStateVersion);
}
