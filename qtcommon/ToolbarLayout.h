//===- ToolbarLayout.h - The customisable tool bar layout -------*- C++ -*-===//
//
// CToolbarLayout is what the user may change about a program's tool bars:
// the buttons of each bar (command numbers, 0 for a separator), the bars the
// user made (up to ten, with their own titles and numbers), each bar's text
// labels and visibility, the options of all bars (large icons, tool tips,
// shortcut keys in the tips, menu animations) and the user image chosen for
// a command that has none of its own. The program's own bars keep their
// default buttons, to which "reset" returns them.
//
// The layout is kept in a QSettings group ("Toolbars"); reading checks every
// count and number: a damaged entry is skipped and the defaults stay in its
// place.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <map>
#include <string>
#include <vector>

class QSettings;

/// One tool bar of the layout.
struct SToolbarLayoutBar {
  int id = 0;         ///< control number: the program's bars' own, user bars' from the user range
  std::string title;  ///< window title (the user's name for a user bar)
  std::vector<int> buttons; ///< command numbers in order, 0 = separator
  bool user = false;  ///< made by the user (may be renamed and deleted)
  bool textLabels = false; ///< shows the commands' texts under the images
  bool visible = true;
};

/// The options of all bars.
struct SToolbarOptions {
  bool largeIcons = false;
  bool toolTips = true;
  bool shortcutsInTips = true;
  bool menuAnimations = false;
  bool operator==(const SToolbarOptions &) const = default;
};

/// A program's tool bar layout (see the file comment).
class CToolbarLayout {
public:
  /// The most user bars.
  static constexpr int kMaxUserBars = 10;
  /// The most buttons a bar holds.
  static constexpr int kMaxButtons = 200;
  /// The longest bar title kept (bytes).
  static constexpr size_t kMaxTitle = 100;

  /// A layout of the program's bars \p defaults; user bars take the numbers
  /// \p firstUserId .. \p firstUserId + 9.
  CToolbarLayout(std::vector<SToolbarLayoutBar> defaults, int firstUserId);

  size_t Count() const { return m_bars.size(); }
  const SToolbarLayoutBar &Bar(size_t index) const { return m_bars[index]; }
  /// The index of the bar numbered \p id; -1 for none.
  int IndexOf(int id) const;
  /// The default buttons of bar \p index (none for a user bar).
  std::vector<int> DefaultButtons(size_t index) const {
    return IsDefaultBar(index) ? m_defaults[index].buttons : std::vector<int>();
  }
  /// Whether \p index is a bar of the program (it has defaults).
  bool IsDefaultBar(size_t index) const { return index < m_defaults.size(); }

  //===--- Buttons --------------------------------------------------------===//

  /// Puts \p command (0: a separator) at \p position of bar \p bar (the
  /// end when past it). False for no such bar, a full bar, a negative
  /// number or a command the bar holds already (a command stands once on
  /// a bar).
  bool InsertButton(size_t bar, size_t position, int command);
  /// Takes the button at \p position off bar \p bar.
  bool RemoveButton(size_t bar, size_t position);
  /// Moves the button at \p fromPosition of \p fromBar to \p toPosition of
  /// \p toBar, counted after it has left its place (the end when past it).
  /// False where InsertButton would refuse it.
  bool MoveButton(size_t fromBar, size_t fromPosition, size_t toBar, size_t toPosition);

  //===--- Bars -----------------------------------------------------------===//

  /// Makes a user bar titled \p title (a free "Custom n" when empty) and
  /// returns its index; -1 when ten exist already.
  int CreateUserBar(const std::string &title);
  /// A "Custom n" title no bar has.
  std::string NextUserTitle() const;
  /// Renames user bar \p bar; false for a program's bar or an empty title.
  bool RenameBar(size_t bar, const std::string &title);
  /// Deletes user bar \p bar; false for a program's bar.
  bool DeleteBar(size_t bar);
  /// Gives program bar \p bar its default buttons and no text labels; false
  /// for a user bar.
  bool ResetBar(size_t bar);
  /// Resets every program bar (user bars stay as they are).
  void ResetAll();
  void SetTextLabels(size_t bar, bool on);
  void SetVisible(size_t bar, bool on);

  //===--- Options and images ---------------------------------------------===//

  const SToolbarOptions &Options() const { return m_options; }
  void SetOptions(const SToolbarOptions &options) { m_options = options; }
  /// The user image of \p command, -1 for none.
  int UserImage(int command) const;
  /// Gives \p command user image \p image (-1: none).
  void SetUserImage(int command, int image);

  //===--- Keeping ----------------------------------------------------------===//

  /// Writes the layout to the group "Toolbars" of \p settings (replacing what
  /// was there).
  void Save(QSettings &settings) const;
  /// Reads the layout from \p settings; without a stored layout, or with a
  /// damaged one, the defaults stay. True when a layout was read.
  bool Load(QSettings &settings);

private:
  bool IsBar(size_t bar) const { return bar < m_bars.size(); }
  bool Holds(size_t bar, int command) const;
  /// The lowest user bar number not in use; 0 when none is free.
  int FreeUserId() const;

  std::vector<SToolbarLayoutBar> m_defaults;
  std::vector<SToolbarLayoutBar> m_bars;
  int m_firstUserId;
  SToolbarOptions m_options;
  std::map<int, int> m_userImages;
};
