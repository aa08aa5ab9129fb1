//===- LockKeyIndicators.cpp - The keyboard's lock-key lights -------------===//

#include "qtcommon/LockKeyIndicators.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
// The keyboard extension's C header names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#endif

namespace {

/// The keyboard extension's names of the indicators, by ELockKey.
constexpr const char *kIndicatorNames[CLockKeyIndicators::kKeyCount] = {"Caps Lock", "Num Lock",
                                                                        "Scroll Lock"};

#if QT_CONFIG(xcb)
/// Frees an xcb reply.
struct SFree {
  void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using Reply = std::unique_ptr<T, SFree>;

/// The application's X connection when it has the keyboard extension.
xcb_connection_t *KeyboardConnection() {
  auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
  if (!connection)
    return nullptr;
  Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
      connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
      nullptr));
  return use && use->supported ? connection : nullptr;
}

/// The named indicator \p atom of the core keyboard, null on an error.
Reply<xcb_xkb_get_named_indicator_reply_t> NamedIndicator(xcb_connection_t *connection,
                                                          uint32_t atom) {
  return Reply<xcb_xkb_get_named_indicator_reply_t>(xcb_xkb_get_named_indicator_reply(
      connection,
      xcb_xkb_get_named_indicator(connection, XCB_XKB_ID_USE_CORE_KBD,
                                  XCB_XKB_LED_CLASS_DFLT_XI_CLASS, XCB_XKB_ID_DFLT_XI_ID, atom),
      nullptr));
}
#endif

} // namespace

CLockKeyIndicators::CLockKeyIndicators() {
#if QT_CONFIG(xcb)
  xcb_connection_t *connection = KeyboardConnection();
  if (!connection)
    return;
  m_connection = connection;
  for (int key = 0; key < kKeyCount; ++key) {
    const char *name = kIndicatorNames[key];
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
      continue;
    // Only an indicator the keyboard has tells the key's state.
    Reply<xcb_xkb_get_named_indicator_reply_t> indicator = NamedIndicator(connection, atom->atom);
    if (indicator && indicator->found)
      m_atoms[size_t(key)] = atom->atom;
  }
#endif
}

bool CLockKeyIndicators::IsOn(ELockKey key) const {
  if (!IsKnown(key))
    return false;
#if QT_CONFIG(xcb)
  auto *connection = static_cast<xcb_connection_t *>(m_connection);
  Reply<xcb_xkb_get_named_indicator_reply_t> indicator =
      NamedIndicator(connection, m_atoms[size_t(key)]);
  return indicator && indicator->found && indicator->on;
#else
  return false;
#endif
}
