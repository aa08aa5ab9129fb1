//===- FrameMenus.h - Menus, keys, bars and panes of the frame --*- C++ -*-===//
//
// The main window's resources as plain tables: the menu bar (texts with their
// "&" mnemonics and "\t" shortcut texts as the user sees them, command
// numbers, separators and submenus), the accelerator keys, the five tool bars
// with their buttons and the status panes in their order. The frame builds
// its widgets from these tables; nothing here needs Qt.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

/// One entry of a menu: a command item, a separator or a submenu.
struct SMenuEntry {
  enum class EKind { Item, Separator, Popup };
  EKind kind = EKind::Separator;
  std::string text;
  /// The command number of an item; for a submenu the number of the list
  /// that the frame fills at run time (0: a plain submenu).
  int id = 0;
  std::vector<SMenuEntry> entries;
};

/// The popups of the menu bar in order.
const std::vector<SMenuEntry> &MainMenu();

/// One accelerator: the key in Qt's portable text form and its command.
struct SAccelerator {
  const char *key;
  int id;
};

/// The accelerator table in its order.
const std::vector<SAccelerator> &MainAccelerators();

/// One tool bar of the main window.
struct SToolbarInfo {
  /// Window title (also the name in the bars' list).
  const char *title;
  /// The show/hide command.
  int toggleId;
  /// Button command numbers in order; 0 is a separator.
  std::vector<int> buttons;
};

/// Index of each tool bar in MainToolbars().
enum EToolbar {
  kToolbarBasicEdit = 0,
  kToolbarView,
  kToolbarConnect,
  kToolbarOperate,
  kToolbarScripting,
  kToolbarCount
};

/// The five tool bars in index order.
const std::vector<SToolbarInfo> &MainToolbars();

/// Rows of tool bars below the menu bar, top to bottom, each the EToolbar
/// indices of its bars from left to right.
using ToolbarRows = std::vector<std::vector<int>>;
/// The arrangements the window docks its five bars in, fewest rows first:
/// "Basic + Edit", "Scripting", "View" over "Operate", "Connect", then more
/// rows for narrower windows.
const std::vector<ToolbarRows> &ToolbarArrangements();
/// The first of ToolbarArrangements whose every row fits in \p available
/// pixels, the bars being \p barWidths wide (by EToolbar) with \p gap
/// pixels between two of a row; else the first that fits with the bars at
/// the least widths their boxes can shrink them to, \p leastWidths; else
/// the last one.
const ToolbarRows &ToolbarRowsFor(const std::vector<int> &barWidths,
                                  const std::vector<int> &leastWidths, int available, int gap);
/// The width of the row \p row: its bars, \p barWidths wide, and \p gap
/// pixels between two of them.
int ToolbarRowWidth(const std::vector<int> &row, const std::vector<int> &barWidths, int gap);
/// The least width of the box that stands for command \p id: half its own.
int ToolbarComboLeastWidth(int id);

/// Width in pixels of the combo box that replaces tool bar button \p id; 0
/// when the button stays a button.
int ToolbarComboWidth(int id);
/// Height in pixels of a tool bar combo box's drop-down list.
inline constexpr int kToolbarComboDropHeight = 300;

/// One status pane: its id and the placeholder text that sets its width
/// (the widest text it shows, or a stand-in for it).
struct SStatusPane {
  int id;
  const char *placeholder;
};

/// The status panes after the stretching prompt pane, in order.
const std::vector<SStatusPane> &MainStatusPanes();

/// The text of command \p id's menu item (first one found), empty when the
/// menu bar has none.
std::string MenuTextOf(int id);
/// A tool tip for command \p id: its menu text without the shortcut text
/// and without "&", else the button's own name for the tool-bar-only
/// commands; empty when none is known.
std::string CommandToolTip(int id);

/// The image of a tool bar button: the freedesktop icon name the desktop's
/// icon theme may have (empty: none is standard for it) and the program's
/// own icon (":/icons/<own>.svg"), shown when the theme has none.
struct SButtonIcon {
  const char *theme = "";
  const char *own = "";
};
/// The image of tool bar button \p id; an empty own name for a number that
/// is no button.
SButtonIcon ButtonIconOf(int id);
