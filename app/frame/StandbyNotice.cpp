//===- StandbyNotice.cpp - The notice of a failed standby suppression ----===//

#include "app/frame/StandbyNotice.h"

#include <QEvent>
#include <QMessageBox>
#include <QTimer>

namespace {

/// Gives the notice the focus (with it, Escape and Enter close it): when it
/// appears, or, when it appears while a modal box holds every other window,
/// as soon as that box is gone.
class CFocusWhenFree : public QObject {
public:
  explicit CFocusWhenFree(QWidget *box) : QObject(box), m_box(box) { box->installEventFilter(this); }

  void TakeFocus() {
    m_box->raise();
    m_box->activateWindow();
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == m_box && event->type() == QEvent::WindowUnblocked)
      QTimer::singleShot(0, this, [this] { TakeFocus(); });
    return false;
  }

private:
  QWidget *m_box;
};

} // namespace

CStandbyNotice::CStandbyNotice(std::function<QWidget *()> parent, UnattendedNote unattended)
    : m_parent(std::move(parent)), m_unattended(std::move(unattended)) {}

void CStandbyNotice::Tell(const QString &text) {
  if (m_told)
    return;
  m_told = true;
  if (m_unattended && m_unattended(text))
    return;
  auto *box = new QMessageBox(QMessageBox::Warning, "Kelvanor", text, QMessageBox::Ok,
                              m_parent ? m_parent() : nullptr);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // Neither the main window nor the program's other windows wait for it.
  box->setWindowModality(Qt::NonModal);
  box->setModal(false);
  m_box = box;
  auto *focus = new CFocusWhenFree(box);
  box->show();
  focus->TakeFocus();
}
