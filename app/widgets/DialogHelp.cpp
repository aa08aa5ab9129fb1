//===- DialogHelp.cpp - The help context of a dialog ----------------------===//

#include "app/widgets/DialogHelp.h"

#include <QTabWidget>
#include <QVariant>
#include <QWidget>

namespace {
/// The property that holds a dialog's or page's resource number.
constexpr const char *kHelpIdProperty = "helpId";

int OwnHelpId(const QWidget *widget) { return widget->property(kHelpIdProperty).toInt(); }
} // namespace

void SetDialogHelpId(QWidget *widget, int id) { widget->setProperty(kHelpIdProperty, id); }

int GetDialogHelpId(const QWidget *widget) {
  for (const QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
    if (const int id = OwnHelpId(w))
      return id;
  if (!widget)
    return 0;
  // A control outside the pages (OK, the tabs): the page shown.
  for (const QTabWidget *tabs : widget->window()->findChildren<QTabWidget *>())
    if (const QWidget *page = tabs->currentWidget())
      if (const int id = OwnHelpId(page))
        return id;
  return 0;
}
