//===- MyHyperLink.h - A text that behaves as a hyperlink -------*- C++ -*-===//
//
// CMyHyperLink is a label drawn as a link: underlined, in the normal colour,
// in the hover colour while the pointer is over it and in the visited colour
// once clicked, with the hand cursor and a tooltip. A click opens the target
// through the desktop's opener, or, in notify mode, only emits Notify with
// the link's control ID so that the owner decides.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QColor>
#include <QLabel>

#include <functional>
#include <string>

/// A hyperlink label (see the file comment).
class CMyHyperLink : public QLabel {
  Q_OBJECT

public:
  /// How a click opens the target; returns whether it was started.
  using Opener = std::function<bool(const std::string &target)>;

  /// The built-in colours: blue, red while hovered, RGB 5, 34, 143 visited.
  static const QColor kNormalColour;
  static const QColor kHoverColour;
  static const QColor kVisitedColour;

  /// A link showing \p text, with the built-in colours, not visited, opening
  /// targets with OpenWithDesktop.
  explicit CMyHyperLink(const QString &text = {}, QWidget *parent = nullptr);

  /// What a click opens.
  void SetTarget(const std::string &target) { m_target = target; }
  const std::string &GetTarget() const { return m_target; }
  /// Notify mode: a click emits Notify instead of opening the target.
  void SetNotifyParent(bool notify) { m_notifyParent = notify; }
  /// The control ID that Notify carries.
  void SetControlId(int id) { m_controlId = id; }
  /// The three colours.
  void SetColours(const QColor &normal, const QColor &hover, const QColor &visited);
  /// Replaces how targets are opened.
  void SetOpener(Opener opener) { m_opener = std::move(opener); }

  bool IsHover() const { return m_hover; }
  bool IsVisited() const { return m_visited; }
  /// The colour the text is drawn in now: visited, else hover, else normal.
  QColor GetTextColour() const;

  /// A click: the target is opened (or Notify emitted), then the link is
  /// visited.
  void Click();

Q_SIGNALS:
  /// A click in notify mode, with the link's control ID.
  void Notify(int controlId);

protected:
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  void SetHover(bool hover);
  void UpdateColour();

  std::string m_target;
  bool m_notifyParent = false;
  bool m_hover = false;
  bool m_visited = false;
  int m_controlId = 0;
  QColor m_normal = kNormalColour;
  QColor m_hoverColour = kHoverColour;
  QColor m_visitedColour = kVisitedColour;
  Opener m_opener;
};
