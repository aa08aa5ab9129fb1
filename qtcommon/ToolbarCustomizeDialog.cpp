//===- ToolbarCustomizeDialog.cpp - The tool bar customisation dialog -----===//

#include "qtcommon/ToolbarCustomizeDialog.h"

#include "qtcommon/ToolbarCustomizer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

/// The MIME type of a button dragged within the button list (its row).
constexpr const char *kButtonRowMime = "application/x-kelvanor-button-row";
// The item data role that holds a command's number in both the command list and the button list;
// in the button list 0 stands for a separator.
constexpr int kCommandRole = Qt::UserRole;

/// The command list: its items are dragged as commands.
class CCommandList : public QListWidget {
public:
  using QListWidget::QListWidget;

protected:
  QStringList mimeTypes() const override { return {kToolbarCommandMime}; }
  // Packs the first item's command number as decimal text, which CButtonList::dropEvent reads back
  // with toInt. Without items it returns null, and the view then starts no drag.
  QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override {
    if (items.isEmpty())
      return nullptr;
    auto *mime = new QMimeData;
    mime->setData(kToolbarCommandMime, QByteArray::number(items.first()->data(kCommandRole).toInt()));
    return mime;
  }
};

/// The chosen bar's button list: takes dropped commands and moves its own
/// rows.
class CButtonList : public QListWidget {
public:
  // The list changes nothing itself: a drop is turned into row numbers and handed to one of the
  // two callbacks, which change the layout through the customizer.
  CButtonList(std::function<void(int row, int command)> onCommand, std::function<void(int from, int to)> onMove,
              QWidget *parent)
      : QListWidget(parent), m_onCommand(std::move(onCommand)), m_onMove(std::move(onMove)) {}

protected:
  QStringList mimeTypes() const override { return {kButtonRowMime}; }
  // The data is the row and not the command, since a bar may hold several separators that share
  // the number 0.
  QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override {
    if (items.isEmpty())
      return nullptr;
    auto *mime = new QMimeData;
    mime->setData(kButtonRowMime, QByteArray::number(row(items.first())));
    return mime;
  }
  void dragEnterEvent(QDragEnterEvent *event) override { AcceptKnown(event); }
  void dragMoveEvent(QDragMoveEvent *event) override { AcceptKnown(event); }
  // Turns a drop into an insertion or a move. The target is the row under the pointer, or the end
  // of the list when the drop is below the last row.
  void dropEvent(QDropEvent *event) override {
    const QMimeData *mime = event->mimeData();
    const QModelIndex at = indexAt(event->position().toPoint());
    const int to = at.isValid() ? at.row() : count();
    // The list is filled again after the change: not while it handles the
    // drop.
    if (mime->hasFormat(kToolbarCommandMime)) {
      const int command = mime->data(kToolbarCommandMime).toInt();
      // Queued with this list as context, so the call runs from the event loop after the drop is
      // over and is discarded if the list is destroyed first.
      QMetaObject::invokeMethod(this, [this, to, command] { m_onCommand(to, command); }, Qt::QueuedConnection);
    } else if (mime->hasFormat(kButtonRowMime) && event->source() == this) {
      const int from = mime->data(kButtonRowMime).toInt();
      // The callback gets the row's index after it has been taken out, which shifts later rows up
      // by one. Row 1 dropped on row 4 goes to 3; row 4 dropped on row 1 goes to 1; in a list of
      // five, a drop below the end gives 5 and so 4, the last row.
      QMetaObject::invokeMethod(this, [this, from, to] { m_onMove(from, to > from ? to - 1 : to); },
                                Qt::QueuedConnection);
    } else {
      event->ignore();
      return;
    }
    // Copied: the list itself takes no row away.
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

private:
  // Serves both the enter and the move event, as QDragEnterEvent derives from QDragMoveEvent. It
  // replaces the base class's check, which would go by mimeTypes and so refuse commands. The
  // source of a row is checked later, in dropEvent.
  void AcceptKnown(QDragMoveEvent *event) {
    if (!event->mimeData()->hasFormat(kToolbarCommandMime) && !event->mimeData()->hasFormat(kButtonRowMime)) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
  }

  std::function<void(int, int)> m_onCommand;
  std::function<void(int, int)> m_onMove;
};

// The title without its mnemonic marks, "&File" giving "File". It works on a copy because
// QString::remove changes the string in place.
QString MenuTitle(const QMenu *menu) {
  QString title = menu->title();
  return title.remove('&');
}

/// The commands of \p menu and its submenus, in menu order.
void CollectCommands(const QMenu *menu, std::vector<int> &commands) {
  for (QAction *action : menu->actions()) {
    // An action that opens a submenu stands for its contents and is not listed as a command.
    if (action->menu()) {
      CollectCommands(action->menu(), commands);
      continue;
    }
    bool ok = false;
    const int id = action->data().toInt(&ok);
    // The action's data must convert to a positive number: ok is false for an action without a
    // number, and 0 is kept for separators in the button lists.
    if (ok && id > 0 && !action->isSeparator() && !action->text().isEmpty() &&
        std::find(commands.begin(), commands.end(), id) == commands.end())
      commands.push_back(id);
  }
}

QPushButton *MakeButton(const QString &text, const char *name, QWidget *parent) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(name);
  // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then press
  // one of them.
  button->setAutoDefault(false);
  return button;
}

} // namespace

// The customizer is held by reference and must outlive the dialog. The dialog keeps no copy of the
// layout: its slots change the customizer, whose Changed signal brings them back through Refresh.
// The pages are built first because Refresh writes to widgets of all three.
CToolbarCustomizeDialog::CToolbarCustomizeDialog(CToolbarCustomizer &customizer, QWidget *parent)
    : QDialog(parent), m_customizer(customizer) {
  setWindowTitle("Customize");
  setObjectName("toolbarCustomizeDialog");
  auto *layout = new QVBoxLayout(this);
  m_pages = new QTabWidget(this);
  m_pages->setObjectName("pages");
  m_pages->addTab(MakeCommandsPage(), "Commands");
  m_pages->addTab(MakeToolbarsPage(), "Toolbars");
  m_pages->addTab(MakeOptionsPage(), "Options");
  layout->addWidget(m_pages);
  auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role in a button box, so its click arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  layout->addWidget(buttons);
  connect(&m_customizer, &CToolbarCustomizer::Changed, this, &CToolbarCustomizeDialog::Refresh);
  resize(760, 460);
  Refresh();
  // Moves the current row from none to the first, which runs ShowCategory and fills the command
  // list. There is a first row even without menus, since "All Commands" is added in every case.
  m_categoryList->setCurrentRow(0);
}

//===----------------------------------------------------------------------===//
// Pages
//===----------------------------------------------------------------------===//

QWidget *CToolbarCustomizeDialog::MakeCommandsPage() {
  auto *page = new QWidget(this);
  auto *grid = new QGridLayout(page);
  auto *categoriesLabel = new QLabel("Categories:", page);
  grid->addWidget(categoriesLabel, 0, 0);
  m_categoryList = new QListWidget(page);
  m_categoryList->setObjectName("categories");
  // A list takes no name from its label: each is named as its label reads.
  categoriesLabel->setBuddy(m_categoryList);
  m_categoryList->setAccessibleName("Categories");
  // Gathers the commands of all menus without repeats for the last category: menus with 5, 7 and
  // 7, 9 give 5, 7, 9.
  std::vector<int> all;
  for (QMenu *menu : m_customizer.Menus()) {
    std::vector<int> commands;
    CollectCommands(menu, commands);
    // A menu without commands is left out of both the list and m_categories. The two must stay in
    // step, because ShowCategory uses the list's row as index into m_categories.
    if (commands.empty())
      continue;
    m_categoryList->addItem(MenuTitle(menu));
    for (int id : commands)
      if (std::find(all.begin(), all.end(), id) == all.end())
        all.push_back(id);
    // Moved only after the loop above has read it; commands is empty or unspecified from here on.
    m_categories.push_back(std::move(commands));
  }
  m_categoryList->addItem("All Commands");
  m_categories.push_back(std::move(all));
  grid->addWidget(m_categoryList, 1, 0, 6, 1);

  auto *commandsLabel = new QLabel("Commands (drag onto a toolbar):", page);
  grid->addWidget(commandsLabel, 0, 1);
  m_commandList = new CCommandList(page);
  m_commandList->setObjectName("commands");
  commandsLabel->setBuddy(m_commandList);
  m_commandList->setAccessibleName("Commands");
  m_commandList->setDragEnabled(true);
  m_commandList->setDragDropMode(QAbstractItemView::DragOnly);
  m_commandList->setDefaultDropAction(Qt::CopyAction);
  grid->addWidget(m_commandList, 1, 1, 6, 1);

  auto *toolbarLabel = new QLabel("Toolbar:", page);
  grid->addWidget(toolbarLabel, 0, 2);
  m_barChoice = new QComboBox(page);
  m_barChoice->setObjectName("toolbarChoice");
  toolbarLabel->setBuddy(m_barChoice);
  grid->addWidget(m_barChoice, 1, 2);
  // The callbacks run later from the event loop and ask for the chosen bar at that time. Each
  // selects the affected row after the customizer call, so that a refill during the call does not
  // undo the selection.
  m_buttonList = new CButtonList(
      [this](int row, int command) {
        m_customizer.InsertButton(size_t(ChosenBar()), size_t(row), command);
        m_buttonList->setCurrentRow(row);
      },
      [this](int from, int to) {
        m_customizer.MoveButton(size_t(ChosenBar()), size_t(from), size_t(ChosenBar()), size_t(to));
        m_buttonList->setCurrentRow(to);
      },
      page);
  m_buttonList->setObjectName("buttons");
  m_buttonList->setAccessibleName("Buttons of the toolbar");
  m_buttonList->setDragEnabled(true);
  m_buttonList->setAcceptDrops(true);
  m_buttonList->setDragDropMode(QAbstractItemView::DragDrop);
  m_buttonList->setDefaultDropAction(Qt::CopyAction);
  // Starts one row lower than the other two lists, below the bar choice, and spans five rows
  // instead of six, so that all three end at grid row 6.
  grid->addWidget(m_buttonList, 2, 2, 5, 1);

  auto *column = new QVBoxLayout;
  m_add = MakeButton("Add", "add", page);
  m_remove = MakeButton("Remove", "remove", page);
  m_separator = MakeButton("Add Separator", "separator", page);
  m_up = MakeButton("Move Up", "moveUp", page);
  m_down = MakeButton("Move Down", "moveDown", page);
  for (QPushButton *button : {m_add, m_remove, m_separator, m_up, m_down})
    column->addWidget(button);
  column->addSpacing(12);
  auto *imageLabel = new QLabel("Button image:", page);
  m_image = new QComboBox(page);
  m_image->setObjectName("userImage");
  imageLabel->setBuddy(m_image);
  column->addWidget(imageLabel);
  column->addWidget(m_image);
  column->addStretch();
  grid->addLayout(column, 1, 3, 6, 1);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(2, 3);
  // The lists take the height the labels above them do not need.
  grid->setRowStretch(6, 1);
  // Wide enough for a long category title in the current font, plus 40 pixels for what surrounds
  // the text.
  m_categoryList->setMinimumWidth(m_categoryList->fontMetrics().horizontalAdvance("Code Generation") + 40);
  // Without user images the choice is hidden but still made and given its "(none)" entry, so
  // UpdateButtonRules can set index 0 without asking whether it is shown.
  const bool images = !m_customizer.UserImages().empty();
  imageLabel->setVisible(images);
  m_image->setVisible(images);
  m_image->addItem("(none)");
  // Entry 0 is "(none)", so image i sits at entry i + 1; UpdateButtonRules and OnUserImage convert
  // between the two.
  for (size_t i = 0; i < m_customizer.UserImages().size(); ++i)
    m_image->addItem(m_customizer.UserImages()[i], QString("Image %1").arg(i + 1));

  // Connected after the widgets are made and filled, as the slots use several of them:
  // ShowCategory, for one, ends in UpdateButtonRules, which reads the lists and sets the buttons
  // and the image choice.
  connect(m_categoryList, &QListWidget::currentRowChanged, this, &CToolbarCustomizeDialog::ShowCategory);
  connect(m_barChoice, &QComboBox::currentIndexChanged, this, &CToolbarCustomizeDialog::RefreshButtons);
  connect(m_buttonList, &QListWidget::currentRowChanged, this, &CToolbarCustomizeDialog::UpdateButtonRules);
  connect(m_commandList, &QListWidget::currentRowChanged, this, &CToolbarCustomizeDialog::UpdateButtonRules);
  connect(m_add, &QPushButton::clicked, this, &CToolbarCustomizeDialog::OnAdd);
  connect(m_remove, &QPushButton::clicked, this, &CToolbarCustomizeDialog::OnRemove);
  connect(m_separator, &QPushButton::clicked, this, &CToolbarCustomizeDialog::OnSeparator);
  connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
  connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
  // The activated signal comes from the user's choice only, so the index set by UpdateButtonRules
  // is not written back as a change.
  connect(m_image, &QComboBox::activated, this, &CToolbarCustomizeDialog::OnUserImage);
  return page;
}

QWidget *CToolbarCustomizeDialog::MakeToolbarsPage() {
  auto *page = new QWidget(this);
  auto *grid = new QGridLayout(page);
  auto *barsLabel = new QLabel("Toolbars:", page);
  grid->addWidget(barsLabel, 0, 0);
  m_barList = new QListWidget(page);
  m_barList->setObjectName("toolbars");
  barsLabel->setBuddy(m_barList);
  m_barList->setAccessibleName("Toolbars");
  grid->addWidget(m_barList, 1, 0, 7, 1);
  m_newBar = MakeButton("New...", "newToolbar", page);
  m_renameBar = MakeButton("Rename...", "renameToolbar", page);
  m_deleteBar = MakeButton("Delete", "deleteToolbar", page);
  m_resetBar = MakeButton("Reset", "resetToolbar", page);
  m_resetAll = MakeButton("Reset All", "resetAllToolbars", page);
  // The five buttons take rows 1 to 5 and the check box row 6; row is then 7, the stretching row
  // that also ends the bar list's span.
  int row = 1;
  for (QPushButton *button : {m_newBar, m_renameBar, m_deleteBar, m_resetBar, m_resetAll})
    grid->addWidget(button, row++, 1);
  m_textLabels = new QCheckBox("Show text labels", page);
  m_textLabels->setObjectName("textLabels");
  grid->addWidget(m_textLabels, row++, 1);
  grid->setRowStretch(row, 1);

  connect(m_barList, &QListWidget::currentRowChanged, this, &CToolbarCustomizeDialog::RefreshBarPage);
  // The list's rows are the layout's bar indexes. The signal also comes when code changes an item,
  // which is why Refresh blocks it while it fills the list.
  connect(m_barList, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
    m_customizer.SetBarVisible(size_t(m_barList->row(item)), item->checkState() == Qt::Checked);
  });
  connect(m_newBar, &QPushButton::clicked, this, &CToolbarCustomizeDialog::OnNewBar);
  connect(m_renameBar, &QPushButton::clicked, this, &CToolbarCustomizeDialog::OnRenameBar);
  connect(m_deleteBar, &QPushButton::clicked, this, &CToolbarCustomizeDialog::OnDeleteBar);
  connect(m_resetBar, &QPushButton::clicked, this, [this] {
    if (SelectedBar() >= 0)
      m_customizer.ResetBar(size_t(SelectedBar()));
  });
  connect(m_resetAll, &QPushButton::clicked, this, [this] { m_customizer.ResetAll(); });
  // Also sent when code changes the check, so RefreshBarPage blocks it; otherwise selecting
  // another bar could write its label setting back.
  connect(m_textLabels, &QCheckBox::toggled, this, [this](bool on) {
    if (SelectedBar() >= 0)
      m_customizer.SetTextLabels(size_t(SelectedBar()), on);
  });
  return page;
}

QWidget *CToolbarCustomizeDialog::MakeOptionsPage() {
  auto *page = new QWidget(this);
  auto *column = new QVBoxLayout(page);
  column->addWidget(new QLabel("Toolbars", page));
  m_largeIcons = new QCheckBox("Large icons", page);
  m_largeIcons->setObjectName("largeIcons");
  m_toolTips = new QCheckBox("Show ScreenTips on toolbars", page);
  m_toolTips->setObjectName("toolTips");
  m_shortcutsInTips = new QCheckBox("Show shortcut keys in ScreenTips", page);
  m_shortcutsInTips->setObjectName("shortcutsInTips");
  m_menuAnimations = new QCheckBox("Menu animations", page);
  m_menuAnimations->setObjectName("menuAnimations");
  // The four boxes share one slot, which reads them all and sends the options as a whole.
  for (QCheckBox *box : {m_largeIcons, m_toolTips, m_shortcutsInTips, m_menuAnimations}) {
    column->addWidget(box);
    connect(box, &QCheckBox::toggled, this, &CToolbarCustomizeDialog::OnOptions);
  }
  column->addStretch();
  return page;
}

//===----------------------------------------------------------------------===//
// Showing the layout
//===----------------------------------------------------------------------===//

int CToolbarCustomizeDialog::ChosenBar() const { return m_barChoice->currentIndex(); }

// The bar selected on the Toolbars page, -1 for none. It is independent of ChosenBar, the bar
// whose buttons the Commands page edits.
int CToolbarCustomizeDialog::SelectedBar() const { return m_barList->currentRow(); }

// Fills the command list from the category at the given row; -1, sent when no row is current,
// leaves it empty.
void CToolbarCustomizeDialog::ShowCategory(int row) {
  m_commandList->clear();
  if (row < 0 || size_t(row) >= m_categories.size())
    return;
  for (int id : m_categories[size_t(row)]) {
    auto *item = new QListWidgetItem(m_customizer.CommandText(id), m_commandList);
    item->setData(kCommandRole, id);
    if (QAction *action = m_customizer.CommandAction(id))
      item->setIcon(action->icon());
  }
  // The new items have no current one yet, so Add has to be disabled until a command is picked.
  UpdateButtonRules();
}

// Brings every control that mirrors the layout up to date, after each Changed signal and once at
// the start. Signals are blocked while controls are filled, so that showing the layout does not
// change it; the dependent parts are then refreshed by direct calls.
void CToolbarCustomizeDialog::Refresh() {
  const CToolbarLayout &layout = m_customizer.Layout();
  {
    const QSignalBlocker block(m_barChoice);
    // Read before clear, which resets the index to -1. The choice is kept by position and clamped:
    // with index 4 chosen and four bars left, index 3 is chosen; with no bars it becomes -1.
    const int chosen = std::max(0, m_barChoice->currentIndex());
    m_barChoice->clear();
    for (size_t i = 0; i < layout.Count(); ++i)
      m_barChoice->addItem(QString::fromStdString(layout.Bar(i).title));
    m_barChoice->setCurrentIndex(std::min(chosen, m_barChoice->count() - 1));
  }
  // Called directly because the blocked choice does not report its new index.
  RefreshButtons();
  {
    // Without the block, setCheckState would send itemChanged for each item and so call
    // SetBarVisible while the list is half filled.
    const QSignalBlocker block(m_barList);
    const int selected = std::max(0, m_barList->currentRow());
    m_barList->clear();
    for (size_t i = 0; i < layout.Count(); ++i) {
      auto *item = new QListWidgetItem(QString::fromStdString(layout.Bar(i).title), m_barList);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(m_customizer.IsBarShown(i) ? Qt::Checked : Qt::Unchecked);
    }
    m_barList->setCurrentRow(std::min(selected, m_barList->count() - 1));
  }
  RefreshBarPage();
  const SToolbarOptions &options = layout.Options();
  for (auto [box, on] : {std::pair{m_largeIcons, options.largeIcons}, std::pair{m_toolTips, options.toolTips},
                         std::pair{m_shortcutsInTips, options.shortcutsInTips},
                         std::pair{m_menuAnimations, options.menuAnimations}}) {
    // Unblocked, the first changed box would run OnOptions, which would read the other boxes
    // before they are set and store their old values.
    const QSignalBlocker block(box);
    box->setChecked(on);
  }
  // Shortcut keys are shown within the tips, so this box is disabled without them but keeps its
  // check.
  m_shortcutsInTips->setEnabled(options.toolTips);
}

// Refills the button list from the chosen bar, keeping the current row by position. It also runs
// when another bar is chosen, so row 5 becomes row 2 on a bar of three buttons.
void CToolbarCustomizeDialog::RefreshButtons() {
  const QSignalBlocker block(m_buttonList);
  const int current = m_buttonList->currentRow();
  m_buttonList->clear();
  const int bar = ChosenBar();
  if (bar >= 0 && size_t(bar) < m_customizer.Layout().Count()) {
    for (int id : m_customizer.Layout().Bar(size_t(bar)).buttons) {
      // A separator is stored as 0 and has no command text or action to look up.
      auto *item = new QListWidgetItem(id == 0 ? QString("(Separator)") : m_customizer.CommandText(id), m_buttonList);
      item->setData(kCommandRole, id);
      if (QAction *action = id ? m_customizer.CommandAction(id) : nullptr)
        item->setIcon(action->icon());
    }
  }
  // No current row stays -1, as -1 is the smaller value; an emptied list gives -1 too.
  m_buttonList->setCurrentRow(std::min(current, m_buttonList->count() - 1));
  // The block on the list also holds back currentRowChanged, so the rules are updated by hand.
  UpdateButtonRules();
}

// Sets what can be done with the selected bar: one marked user can be renamed and deleted, another
// one can be reset. With no valid selection, New and Reset All are still usable.
void CToolbarCustomizeDialog::RefreshBarPage() {
  const int bar = SelectedBar();
  const CToolbarLayout &layout = m_customizer.Layout();
  const bool valid = bar >= 0 && size_t(bar) < layout.Count();
  const bool user = valid && layout.Bar(size_t(bar)).user;
  // New is limited by the number of user bars alone; the other bars do not count towards
  // kMaxUserBars.
  int users = 0;
  for (size_t i = 0; i < layout.Count(); ++i)
    users += layout.Bar(i).user ? 1 : 0;
  m_newBar->setEnabled(users < CToolbarLayout::kMaxUserBars);
  m_renameBar->setEnabled(user);
  m_deleteBar->setEnabled(user);
  m_resetBar->setEnabled(valid && !user);
  m_textLabels->setEnabled(valid);
  const QSignalBlocker block(m_textLabels);
  m_textLabels->setChecked(valid && layout.Bar(size_t(bar)).textLabels);
}

// Gives 0 both for a separator and for no selection; callers treat either as having no command to
// give an image to.
int CToolbarCustomizeDialog::ChosenButtonCommand() const {
  const QListWidgetItem *item = m_buttonList->currentItem();
  return item ? item->data(kCommandRole).toInt() : 0;
}

// Derives the enabled state of the Commands page's controls from the two lists' current rows and
// the chosen bar. Whatever changes one of these with signals blocked has to call it afterwards.
void CToolbarCustomizeDialog::UpdateButtonRules() {
  const int row = m_buttonList->currentRow();
  const int count = m_buttonList->count();
  m_add->setEnabled(m_commandList->currentItem() != nullptr && ChosenBar() >= 0);
  m_remove->setEnabled(row >= 0);
  m_separator->setEnabled(ChosenBar() >= 0);
  m_up->setEnabled(row > 0);
  // In a list of three, row 2 is the last: 2 + 1 is not below 3, so Move Down is off.
  m_down->setEnabled(row >= 0 && row + 1 < count);
  // Only a command without an image of its own takes a user image.
  const int command = ChosenButtonCommand();
  const bool imageless = command != 0 && !m_customizer.HasOwnImage(command);
  m_image->setEnabled(imageless);
  const QSignalBlocker block(m_image);
  // Shifts the layout's image index past "(none)": image 2 is shown as entry 3. A button that
  // takes no user image shows "(none)".
  m_image->setCurrentIndex(imageless ? m_customizer.Layout().UserImage(command) + 1 : 0);
}

//===----------------------------------------------------------------------===//
// Changes
//===----------------------------------------------------------------------===//

void CToolbarCustomizeDialog::OnAdd() {
  const QListWidgetItem *command = m_commandList->currentItem();
  if (!command || ChosenBar() < 0)
    return;
  // After the chosen button, else at the end.
  const int row = m_buttonList->currentRow() >= 0 ? m_buttonList->currentRow() + 1 : m_buttonList->count();
  // With row 2 current the command goes in at row 3, which is then selected, so repeated adds line
  // up one after another in the order they were made.
  m_customizer.InsertButton(size_t(ChosenBar()), size_t(row), command->data(kCommandRole).toInt());
  m_buttonList->setCurrentRow(row);
}

void CToolbarCustomizeDialog::OnRemove() {
  const int row = m_buttonList->currentRow();
  // The selection is not set here: RefreshButtons keeps the position, so the button that followed
  // the removed one becomes current, or the last one at the end.
  if (row >= 0 && ChosenBar() >= 0)
    m_customizer.RemoveButton(size_t(ChosenBar()), size_t(row));
}

void CToolbarCustomizeDialog::OnSeparator() {
  if (ChosenBar() < 0)
    return;
  const int row = m_buttonList->currentRow() >= 0 ? m_buttonList->currentRow() + 1 : m_buttonList->count();
  // Uses the same place as OnAdd, with command number 0 for the separator.
  m_customizer.InsertButton(size_t(ChosenBar()), size_t(row), 0);
  m_buttonList->setCurrentRow(row);
}

// Moves the current button by step, -1 for up and 1 for down; a move past either end is ignored.
void CToolbarCustomizeDialog::OnMove(int step) {
  const int row = m_buttonList->currentRow();
  const int to = row + step;
  if (row < 0 || to < 0 || to >= m_buttonList->count() || ChosenBar() < 0)
    return;
  // Here to is already the final index, so it needs no correction as in dropEvent: row 2 moved
  // down goes to 3.
  m_customizer.MoveButton(size_t(ChosenBar()), size_t(row), size_t(ChosenBar()), size_t(to));
  m_buttonList->setCurrentRow(to);
}

void CToolbarCustomizeDialog::OnUserImage(int index) {
  const int command = ChosenButtonCommand();
  // Entry 0, "(none)", becomes -1 and entry 1 becomes image 0, the reverse of the shift in
  // UpdateButtonRules.
  if (command != 0 && !m_customizer.HasOwnImage(command))
    m_customizer.SetUserImage(command, index - 1);
}

void CToolbarCustomizeDialog::OnNewBar() {
  bool ok = false;
  const QString title = QInputDialog::getText(this, "New Toolbar", "Toolbar name:", QLineEdit::Normal,
                                              QString::fromStdString(m_customizer.Layout().NextUserTitle()), &ok);
  // Cancelling, or a name of blanks only, creates nothing; otherwise the name is stored without
  // its outer blanks.
  if (!ok || title.trimmed().isEmpty())
    return;
  const int index = m_customizer.CreateUserBar(title.trimmed().toStdString());
  // A negative index means that no bar was made, and both selections stay as they were.
  if (index < 0)
    return;
  // Selects the new bar on both pages, so that it can be renamed here or given buttons there at
  // once. Both lists must already hold it, which they do once Refresh has run.
  m_barList->setCurrentRow(index);
  m_barChoice->setCurrentIndex(index);
}

void CToolbarCustomizeDialog::OnRenameBar() {
  const int bar = SelectedBar();
  // Checks the index before the layout is asked for the bar; a bar not marked user keeps its
  // title.
  if (bar < 0 || !m_customizer.Layout().Bar(size_t(bar)).user)
    return;
  bool ok = false;
  const QString title =
      QInputDialog::getText(this, "Rename Toolbar", "Toolbar name:", QLineEdit::Normal,
                            QString::fromStdString(m_customizer.Layout().Bar(size_t(bar)).title), &ok);
  if (ok && !title.trimmed().isEmpty())
    m_customizer.RenameBar(size_t(bar), title.trimmed().toStdString());
}

// Which bars can be deleted is decided in RefreshBarPage, which enables the Delete button for user
// bars.
void CToolbarCustomizeDialog::OnDeleteBar() {
  const int bar = SelectedBar();
  if (bar >= 0)
    m_customizer.DeleteBar(size_t(bar));
}

// Builds the options from the boxes alone, so a new field in SToolbarOptions needs a line here and
// one in Refresh, or each toggle would set it back to its default.
void CToolbarCustomizeDialog::OnOptions() {
  SToolbarOptions options;
  options.largeIcons = m_largeIcons->isChecked();
  options.toolTips = m_toolTips->isChecked();
  options.shortcutsInTips = m_shortcutsInTips->isChecked();
  options.menuAnimations = m_menuAnimations->isChecked();
  m_customizer.SetOptions(options);
}
