//===- MyHyperLink.cpp - A text that behaves as a hyperlink ---------------===//

#include "qtcommon/MyHyperLink.h"

#include "platform/LaunchProcess.h"

#include <QMouseEvent>

const QColor CMyHyperLink::kNormalColour(0, 0, 255);
const QColor CMyHyperLink::kHoverColour(255, 0, 0);
const QColor CMyHyperLink::kVisitedColour(5, 34, 143);

CMyHyperLink::CMyHyperLink(const QString &text, QWidget *parent)
    : QLabel(text, parent),
      m_opener([](const std::string &target) { return OpenWithDesktop(target) > 0; }) {
  // Starts from the label's own font, so family and size stay.
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  setCursor(Qt::PointingHandCursor);
  // The tooltip shows also while the window is not active.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  // Markup in the text is shown literally instead of being interpreted.
  setTextFormat(Qt::PlainText);
  UpdateColour();
}

void CMyHyperLink::SetColours(const QColor &normal, const QColor &hover, const QColor &visited) {
  m_normal = normal;
  m_hoverColour = hover;
  m_visitedColour = visited;
  UpdateColour();
}

// Visited wins over hover: once clicked, the link no longer changes colour under the mouse.
QColor CMyHyperLink::GetTextColour() const {
  if (m_visited)
    return m_visitedColour;
  return m_hover ? m_hoverColour : m_normal;
}

// Either the signal or the opener runs, not both. The opener's result is ignored, so the link
// turns visited even when opening failed.
void CMyHyperLink::Click() {
  if (m_notifyParent)
    Q_EMIT Notify(m_controlId);
  else if (m_opener)
    m_opener(m_target);
  m_visited = true;
  UpdateColour();
}

void CMyHyperLink::enterEvent(QEnterEvent *event) {
  QLabel::enterEvent(event);
  SetHover(true);
}

void CMyHyperLink::leaveEvent(QEvent *event) {
  QLabel::leaveEvent(event);
  SetHover(false);
}

void CMyHyperLink::mouseReleaseEvent(QMouseEvent *event) {
  QLabel::mouseReleaseEvent(event);
  // Qt sends the release to the widget that was pressed, even with the pointer elsewhere; the
  // rectangle test lets the user cancel by dragging off.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    Click();
}

void CMyHyperLink::SetHover(bool hover) {
  if (m_hover == hover)
    return;
  m_hover = hover;
  UpdateColour();
}

void CMyHyperLink::UpdateColour() {
  // Edits a copy of the palette, so roles other than WindowText, which the label draws its text
  // with, keep their colours.
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, GetTextColour());
  setPalette(colours);
  update();
}
