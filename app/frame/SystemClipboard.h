//===- SystemClipboard.h - Net elements on the system clipboard -*- C++ -*-===//
//
// CSystemClipboard joins the document's clipboard port (CNetClipboard) to
// the system clipboard (QClipboard), so that elements copied in one running
// Kelvanor paste in another: what the document copies goes to the system
// clipboard under kNetElementsMimeType, together with the picture of the
// copied selection when Copy made one; what another program puts there
// under that type is handed to the port, which the document reads on
// Paste.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QImage>
#include <QMetaObject>

class CNetClipboard;

/// The bridge between the clipboard port and the system clipboard (see the
/// file comment). GUI thread only.
class CSystemClipboard {
public:
  /// Listens to \p port and to the system clipboard; takes what the system
  /// clipboard holds now.
  explicit CSystemClipboard(CNetClipboard &port);
  ~CSystemClipboard();
  CSystemClipboard(const CSystemClipboard &) = delete;
  CSystemClipboard &operator=(const CSystemClipboard &) = delete;

  /// "Copy": \p copy copies the selection into the port (when it has
  /// elements to copy); the system clipboard then holds the elements and
  /// \p picture, or the picture alone (a null picture: nothing of it).
  template <class CopyFn> void Copy(const QImage &picture, CopyFn copy) {
    m_picture = picture;
    m_published = false;
    copy();
    if (!m_published && !m_picture.isNull())
      Put({});
    m_picture = QImage();
  }
  /// Hands what the system clipboard holds under kNetElementsMimeType to
  /// the port (nothing when it holds no such data).
  void Receive();

private:
  /// Puts \p bytes (none: no elements) and the pending picture on the
  /// system clipboard.
  void Put(const QByteArray &bytes);

  CNetClipboard &m_port;
  QImage m_picture;
  bool m_published = false;
  QMetaObject::Connection m_changed;
};
