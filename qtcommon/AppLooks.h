//===- AppLooks.h - The application looks on Qt styles ----------*- C++ -*-===//
//
// Both programs offer the same application looks in their "Application Look"
// menus (each under its own command numbers, stored as "ApplicationLook" in
// its profile). Each look maps onto a Qt style and a palette; the mapping is
// a plain function and ApplyLook puts it on the running application.
//
//===----------------------------------------------------------------------===//
#pragma once

/// The looks, in the order of the main program's command numbers.
enum class ELook {
  Windows2000,
  OfficeXP,
  WindowsXP,
  Office2003,
  VisualStudio2005,
  Office2007Blue,
  Office2007Black,
  Office2007Silver,
  Office2007Aqua,
  Office2007, ///< Office 2007 in the colour style used last
  VisualStudio2008,
  Windows7,
};

/// The palettes the looks use.
enum class ELookPalette {
  System,  ///< the style's own palette
  Classic, ///< grey three-dimensional
  Light,   ///< light grey, flat
  Blue,    ///< light blue
  Black,   ///< dark
  Silver,  ///< silver grey
  Aqua,    ///< blue-green
};

/// The Qt side of one look.
struct SLook {
  const char *style; ///< Qt style name ("Windows", "Fusion")
  ELookPalette palette;
};

/// Whether \p look is one of the four Office 2007 colour styles.
bool IsOffice2007Variant(ELook look);
/// The Qt side of \p look. ELook::Office2007 takes \p office2007Variant
/// (blue when that is no Office 2007 colour style).
SLook LookStyle(ELook look, ELook office2007Variant);
/// The Office 2007 colour style in use after \p chosen when \p current was
/// in use before.
ELook Office2007VariantAfter(ELook chosen, ELook current);

/// Puts \p look on the running application (style and palette of every
/// window).
void ApplyLook(const SLook &look);
