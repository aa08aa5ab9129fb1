//===- ToolbarCustomizeDialog.h - The tool bar customisation dialog -*- C++ -*-===//
//
// CToolbarCustomizeDialog shows a CToolbarCustomizer's layout and forwards the
// user's changes to it. Three pages:
//   "Commands": the commands by menu; a command is dragged onto a bar of the
//     window or onto the chosen bar's button list, or added with "Add"; the
//     chosen bar's buttons are removed, moved and separated here, and a
//     command without an image of its own may take a user image.
//   "Toolbars": the bars with their visibility; new, rename and delete user
//     bars; reset one program bar or all; the bar's text labels.
//   "Options": large icons, tool tips, shortcut keys in the tips, menu
//     animations.
// It is modeless; the bars take buttons dragged with the mouse while it is
// open.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QDialog>

#include <vector>

class CToolbarCustomizer;
class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QTabWidget;

/// The tool bar customisation dialog (see the file comment).
class CToolbarCustomizeDialog : public QDialog {
  Q_OBJECT

public:
  CToolbarCustomizeDialog(CToolbarCustomizer &customizer, QWidget *parent = nullptr);

  QTabWidget *Pages() const { return m_pages; }
  /// The bar chosen on the "Commands" page (a layout index).
  int ChosenBar() const;
  /// The bar selected on the "Toolbars" page (a layout index), -1 for none.
  int SelectedBar() const;

private:
  QWidget *MakeCommandsPage();
  QWidget *MakeToolbarsPage();
  QWidget *MakeOptionsPage();
  /// Fills the commands of category \p row.
  void ShowCategory(int row);
  /// Shows the layout again (after every change).
  void Refresh();
  void RefreshButtons();
  void RefreshBarPage();
  void UpdateButtonRules();
  void OnAdd();
  void OnRemove();
  void OnSeparator();
  void OnMove(int step);
  void OnUserImage(int index);
  void OnNewBar();
  void OnRenameBar();
  void OnDeleteBar();
  void OnOptions();
  /// The command of the chosen button, 0 for none or a separator.
  int ChosenButtonCommand() const;

  CToolbarCustomizer &m_customizer;
  /// The categories: each menu's commands, then all of them.
  std::vector<std::vector<int>> m_categories;
  QTabWidget *m_pages = nullptr;
  QListWidget *m_categoryList = nullptr;
  QListWidget *m_commandList = nullptr;
  QComboBox *m_barChoice = nullptr;
  QListWidget *m_buttonList = nullptr;
  QPushButton *m_add = nullptr;
  QPushButton *m_remove = nullptr;
  QPushButton *m_separator = nullptr;
  QPushButton *m_up = nullptr;
  QPushButton *m_down = nullptr;
  QComboBox *m_image = nullptr;
  QListWidget *m_barList = nullptr;
  QPushButton *m_newBar = nullptr;
  QPushButton *m_renameBar = nullptr;
  QPushButton *m_deleteBar = nullptr;
  QPushButton *m_resetBar = nullptr;
  QPushButton *m_resetAll = nullptr;
  QCheckBox *m_textLabels = nullptr;
  QCheckBox *m_largeIcons = nullptr;
  QCheckBox *m_toolTips = nullptr;
  QCheckBox *m_shortcutsInTips = nullptr;
  QCheckBox *m_menuAnimations = nullptr;
};
