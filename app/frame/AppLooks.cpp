//===- AppLooks.cpp - The application looks on Qt styles ------------------===//

#include "app/frame/AppLooks.h"

#include "app/common/CommandIds.h"
#include "app/frame/Profile.h"

#include <QApplication>
#include <QPalette>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>

namespace {

constexpr const char *kLookValue = "ApplicationLook";

/// A palette from a window colour, a base colour, a text colour and a
/// highlight colour.
QPalette MakePalette(QColor window, QColor base, QColor text, QColor highlight) {
  QPalette palette(window);
  palette.setColor(QPalette::Window, window);
  palette.setColor(QPalette::Button, window);
  palette.setColor(QPalette::Base, base);
  palette.setColor(QPalette::AlternateBase, window.lighter(104));
  palette.setColor(QPalette::WindowText, text);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::Text, text);
  palette.setColor(QPalette::ToolTipBase, base);
  palette.setColor(QPalette::ToolTipText, text);
  palette.setColor(QPalette::Highlight, highlight);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::Disabled, QPalette::WindowText,
                   text.lightness() > 128 ? QColor(110, 110, 110) : QColor(150, 150, 150));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                   palette.color(QPalette::Disabled, QPalette::WindowText));
  palette.setColor(QPalette::Disabled, QPalette::Text,
                   palette.color(QPalette::Disabled, QPalette::WindowText));
  return palette;
}

QPalette PaletteOf(ELookPalette kind, const QStyle *style) {
  switch (kind) {
  case ELookPalette::Classic:
    return MakePalette(QColor(212, 208, 200), Qt::white, Qt::black, QColor(10, 36, 106));
  case ELookPalette::Light:
    return MakePalette(QColor(240, 240, 240), Qt::white, Qt::black, QColor(51, 153, 255));
  case ELookPalette::Blue:
    return MakePalette(QColor(214, 228, 245), Qt::white, Qt::black, QColor(51, 102, 204));
  case ELookPalette::Black:
    return MakePalette(QColor(68, 68, 68), QColor(45, 45, 45), QColor(235, 235, 235), QColor(255, 170, 60));
  case ELookPalette::Silver:
    return MakePalette(QColor(225, 228, 232), Qt::white, Qt::black, QColor(90, 110, 140));
  case ELookPalette::Aqua:
    return MakePalette(QColor(200, 230, 235), Qt::white, Qt::black, QColor(0, 128, 148));
  case ELookPalette::System:
    break;
  }
  return style ? style->standardPalette() : QPalette();
}

} // namespace

bool IsLookCommand(int command) { return command >= cmd::kLookFirst && command <= cmd::kLookLast; }

int Office2007VariantAfter(int command, int current) {
  if (command >= cmd::kLookOffice2007Blue && command <= cmd::kLookOffice2007Aqua)
    return command;
  return current;
}

SLook LookOfCommand(int command, int currentOffice2007) {
  if (command == cmd::kLookOffice2007)
    command = currentOffice2007 >= cmd::kLookOffice2007Blue && currentOffice2007 <= cmd::kLookOffice2007Aqua
                  ? currentOffice2007
                  : cmd::kLookOffice2007Blue;
  switch (command) {
  case cmd::kLookWindows2000:
    return {"Windows", ELookPalette::Classic};
  case cmd::kLookOfficeXP:
    return {"Fusion", ELookPalette::Light};
  case cmd::kLookWindowsXP:
    return {"Windows", ELookPalette::Light};
  case cmd::kLookWindows7:
    return {"Fusion", ELookPalette::System};
  case cmd::kLookOffice2003:
    return {"Fusion", ELookPalette::Blue};
  case cmd::kLookVS2008:
    return {"Fusion", ELookPalette::Silver};
  case cmd::kLookOffice2007Blue:
    return {"Fusion", ELookPalette::Blue};
  case cmd::kLookOffice2007Black:
    return {"Fusion", ELookPalette::Black};
  case cmd::kLookOffice2007Silver:
    return {"Fusion", ELookPalette::Silver};
  case cmd::kLookOffice2007Aqua:
    return {"Fusion", ELookPalette::Aqua};
  case cmd::kLookVS2005:
  default:
    return {"Fusion", ELookPalette::Light};
  }
}

void ApplyLook(const SLook &look) {
  QStyle *style = QStyleFactory::create(look.style);
  if (!style)
    style = QStyleFactory::create("Fusion");
  if (style)
    QApplication::setStyle(style);
  QApplication::setPalette(PaletteOf(look.palette, QApplication::style()));
}

int LoadApplicationLook() {
  auto profile = OpenProfile();
  bool ok = false;
  const int command = profile->value(kLookValue, kDefaultApplicationLook).toInt(&ok);
  return ok && IsLookCommand(command) ? command : kDefaultApplicationLook;
}

void StoreApplicationLook(int command) {
  auto profile = OpenProfile();
  profile->setValue(kLookValue, command);
}
