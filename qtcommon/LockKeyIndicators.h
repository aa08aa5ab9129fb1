//===- LockKeyIndicators.h - The keyboard's lock-key lights ------*- C++ -*-===//
//
// CLockKeyIndicators reads whether Caps Lock, Num Lock and Scroll Lock are
// on, where the desktop tells it: on X11 from the keyboard extension's named
// indicators. On other platforms (Wayland, offscreen) the state is unknown
// and the status bar's lock-key panes stay hidden.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/// The lock keys, indexing CLockKeyIndicators' answers.
enum ELockKey : int {
  LK_CAPS = 0,   ///< Caps Lock
  LK_NUM = 1,    ///< Num Lock
  LK_SCROLL = 2, ///< Scroll Lock
};

/// The lock keys' indicators of the desktop's keyboard (see the file comment).
class CLockKeyIndicators {
public:
  static constexpr int kKeyCount = 3;

  /// Finds the keyboard's indicators on the application's display; needs a
  /// QGuiApplication.
  CLockKeyIndicators();

  /// Whether the desktop tells the state of \p key.
  bool IsKnown(ELockKey key) const { return m_atoms[std::size_t(key)] != 0; }
  /// Whether \p key is on; false when its state is not known.
  bool IsOn(ELockKey key) const;

private:
  /// The connection to the X server (an xcb_connection_t), null when the
  /// platform is not X11 or the server has no keyboard extension.
  void *m_connection = nullptr;
  /// The indicator name's atom of each key (0: not known).
  std::array<uint32_t, kKeyCount> m_atoms{};
};
