//===- ToolbarCustomizer.h - Customising a window's tool bars ---*- C++ -*-===//
//
// CToolbarCustomizer puts a CToolbarLayout on a main window's tool bars: it
// fills each bar with the actions of its commands, makes and removes the
// user bars, applies the options, keeps the layout in the program's settings
// after every change and opens the customisation dialog (modeless, one at a
// time). Every bar ends in a customise button whose menu adds and removes
// the bar's buttons, resets it and runs the window's "Customize..." command.
//
// Quick customisation: with Alt held (or while the dialog is open) a button
// is dragged with the mouse to another place of its bar, onto another bar,
// or off the bars, which takes it away. While the dialog is open the bars
// also take the commands dragged from its list.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "qtcommon/ToolbarCustomizeDialog.h"
#include "qtcommon/ToolbarLayout.h"

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QSettings;
class QToolBar;

/// The MIME type of a command dragged from the dialog (its number as text).
inline constexpr const char *kToolbarCommandMime = "application/x-kelvanor-command";

/// The images of the picture file \p path, a row of images of \p size each
/// from left to right (at most kMaxUserImages); none when the file is
/// missing, unreadable or smaller than one image.
std::vector<QIcon> LoadUserImages(const QString &path, QSize size);
/// The most user images read.
inline constexpr int kMaxUserImages = 256;

/// Customises a window's tool bars (see the file comment).
class CToolbarCustomizer : public QObject {
  Q_OBJECT

public:
  /// One of the program's bars and its default buttons.
  struct SBar {
    QToolBar *bar = nullptr;
    int id = 0;
    std::vector<int> buttons;
  };
  /// What the customiser needs from the window.
  struct SHooks {
    /// The action of command \p id (a QWidgetAction for a box), null for
    /// a number the window does not know.
    std::function<QAction *(int id)> action;
    /// The menus whose commands the dialog offers, one category each.
    std::function<std::vector<QMenu *>()> menus;
    /// The program's settings, where the layout is kept.
    std::function<std::unique_ptr<QSettings>()> settings;
    /// The command that opens the dialog ("Customize...").
    int customizeCommand = 126;
    QSize imageSize{16, 16};
    /// The size of an image button; empty for Qt's own.
    QSize buttonSize;
    /// How much larger the images are with "Large icons".
    double largeRatio = 2.0;
  };

  /// The bars \p bars of \p window (in their order); user bars take the
  /// numbers \p firstUserId .. \p firstUserId + 9.
  CToolbarCustomizer(QMainWindow *window, std::vector<SBar> bars, int firstUserId, SHooks hooks);
  ~CToolbarCustomizer() override;

  const CToolbarLayout &Layout() const { return m_layout; }
  /// The bar of layout index \p index, null out of range.
  QToolBar *Bar(size_t index) const;
  const std::vector<QToolBar *> &Bars() const { return m_bars; }
  /// Whether bar \p index is shown (or will be with the window).
  bool IsBarShown(size_t index) const;
  /// The layout index of \p bar, -1 for none of ours.
  int IndexOf(const QToolBar *bar) const;
  /// The command's text without accelerator marks and key hints.
  QString CommandText(int command) const;
  QAction *CommandAction(int command) const { return m_hooks.action ? m_hooks.action(command) : nullptr; }
  /// The menus the dialog offers.
  std::vector<QMenu *> Menus() const { return m_hooks.menus ? m_hooks.menus() : std::vector<QMenu *>(); }

  /// Reads the kept layout, makes the user bars and fills every bar.
  void Load();
  /// Keeps the layout (with the bars' visibility) in the settings.
  void Save();

  /// The images offered to commands that have none of their own; the bars
  /// show them at once once Load has filled them (set them before Load where
  /// they are known then: the bars are filled once).
  void SetUserImages(std::vector<QIcon> images);
  const std::vector<QIcon> &UserImages() const { return m_userImages; }
  /// Whether \p command has an image of its own.
  bool HasOwnImage(int command) const;

  /// Opens the dialog, or brings the open one to the front.
  CToolbarCustomizeDialog *OpenDialog();
  /// The open dialog, null when none is.
  CToolbarCustomizeDialog *Dialog() const { return m_dialog; }

  //===--- Changes (each refills the bars, keeps the layout, emits Changed) -===//

  bool InsertButton(size_t bar, size_t position, int command);
  bool RemoveButton(size_t bar, size_t position);
  bool MoveButton(size_t fromBar, size_t fromPosition, size_t toBar, size_t toPosition);
  /// Makes a user bar (shown, at the top); its index or -1.
  int CreateUserBar(const std::string &title);
  bool RenameBar(size_t bar, const std::string &title);
  bool DeleteBar(size_t bar);
  bool ResetBar(size_t bar);
  void ResetAll();
  void SetTextLabels(size_t bar, bool on);
  void SetBarVisible(size_t bar, bool on);
  void SetOptions(const SToolbarOptions &options);
  void SetUserImage(int command, int image);

  /// The button position a drop at \p point (bar coordinates) of \p bar
  /// puts a button at.
  size_t DropPosition(const QToolBar *bar, const QPoint &point) const;

Q_SIGNALS:
  /// The layout changed.
  void Changed();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  /// Fills bar \p index from the layout (once Clear emptied it).
  void Fill(size_t index);
  void FillAll();
  void Clear(QToolBar *bar);
  void ApplyOptions();
  QToolBar *MakeUserBar(const SToolbarLayoutBar &layout);
  void AddCustomizeButton(QToolBar *bar);
  void FillCustomizeMenu(QMenu *menu, QToolBar *bar);
  /// Refills, keeps and announces after a change.
  void Commit();
  /// Takes commands the window does not know off every bar.
  void DropUnknownCommands();
  /// The bar and button position of \p widget; false when it is no button
  /// of ours.
  bool FindButton(const QWidget *widget, size_t &bar, size_t &position) const;
  bool OnButtonEvent(QWidget *button, QEvent *event);
  bool OnBarEvent(QToolBar *bar, QEvent *event);
  void FinishDrag(const QPoint &globalPos);

  QMainWindow *m_window;
  CToolbarLayout m_layout;
  std::vector<QToolBar *> m_bars;
  SHooks m_hooks;
  std::vector<QIcon> m_userImages;
  /// Whether the bars have been filled (by Load).
  bool m_filled = false;
  /// Whether each command met had an image of its own.
  mutable std::map<int, bool> m_ownImage;
  QPointer<CToolbarCustomizeDialog> m_dialog;
  /// The button being dragged.
  struct SDrag {
    bool pressed = false;
    bool moving = false;
    size_t bar = 0;
    size_t position = 0;
    QPoint start;
  } m_drag;
};
