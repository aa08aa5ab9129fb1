//===- AppLooks.cpp - The application looks on Qt styles ------------------===//

#include "qtcommon/AppLooks.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

/// A palette from a window colour, a base colour, a text colour and a
/// highlight colour.
QPalette MakePalette(QColor window, QColor base, QColor text, QColor highlight) {
  // The constructor derives the roles not set below from the window colour. Each setColor without
  // a group then writes its role for the active, inactive and disabled groups alike.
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
  // Must follow the calls without a group, which would overwrite the disabled colours. The grey
  // depends on the text: black (lightness 0) gives 150, the dark look's 235 gives 110.
  palette.setColor(QPalette::Disabled, QPalette::WindowText,
                   text.lightness() > 128 ? QColor(110, 110, 110) : QColor(150, 150, 150));
  palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                   palette.color(QPalette::Disabled, QPalette::WindowText));
  palette.setColor(QPalette::Disabled, QPalette::Text,
                   palette.color(QPalette::Disabled, QPalette::WindowText));
  return palette;
}

// Only System reads the style; without one it falls back to a default-constructed palette. The
// other kinds have fixed colours.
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

// Relies on the enumerators' order: the four colour styles stand side by side. The general
// Office2007 follows Aqua and so is not a variant itself.
bool IsOffice2007Variant(ELook look) {
  return look >= ELook::Office2007Blue && look <= ELook::Office2007Aqua;
}

// Choosing Aqua gives Aqua; choosing Windows7 or the general Office2007 afterwards keeps Aqua, so
// the last colour style is remembered.
ELook Office2007VariantAfter(ELook chosen, ELook current) {
  return IsOffice2007Variant(chosen) ? chosen : current;
}

SLook LookStyle(ELook look, ELook office2007Variant) {
  // Resolved before the switch, so that the general look takes the case of a concrete colour
  // style: with Silver as the variant it ends at Office2007Silver.
  if (look == ELook::Office2007)
    look = IsOffice2007Variant(office2007Variant) ? office2007Variant : ELook::Office2007Blue;
  switch (look) {
  case ELook::Windows2000:
    return {"Windows", ELookPalette::Classic};
  case ELook::OfficeXP:
    return {"Fusion", ELookPalette::Light};
  case ELook::WindowsXP:
    return {"Windows", ELookPalette::Light};
  case ELook::Windows7:
    return {"Fusion", ELookPalette::System};
  case ELook::Office2003:
    return {"Fusion", ELookPalette::Blue};
  case ELook::VisualStudio2008:
    return {"Fusion", ELookPalette::Silver};
  case ELook::Office2007Blue:
    return {"Fusion", ELookPalette::Blue};
  case ELook::Office2007Black:
    return {"Fusion", ELookPalette::Black};
  case ELook::Office2007Silver:
    return {"Fusion", ELookPalette::Silver};
  case ELook::Office2007Aqua:
    return {"Fusion", ELookPalette::Aqua};
  // Office2007 was replaced above and does not get here; VisualStudio2005 shares the light default
  // below.
  case ELook::VisualStudio2005:
  case ELook::Office2007:
    break;
  }
  return {"Fusion", ELookPalette::Light};
}

void ApplyLook(const SLook &look) {
  // The factory returns null for a style name it does not know; Fusion then stands in.
  QStyle *style = QStyleFactory::create(look.style);
  if (!style)
    style = QStyleFactory::create("Fusion");
  if (style)
    QApplication::setStyle(style);
  // Comes after setStyle, so that the System palette is taken from the style just installed.
  QApplication::setPalette(PaletteOf(look.palette, QApplication::style()));
}
