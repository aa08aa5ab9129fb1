//===- SystemClipboard.cpp - Net elements on the system clipboard ---------===//

#include "app/frame/SystemClipboard.h"

#include "document/io/NetClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

// Passes net elements both ways between the document's port and the system clipboard. A copy
// reaches the listener, which publishes the bytes through Put, and a clipboard change runs
// Receive, which hands matching data to the port.
CSystemClipboard::CSystemClipboard(CNetClipboard &port) : m_port(port) {
  m_port.SetListener([this](const char *, const std::vector<uint8_t> &bytes) {
    // Tells Copy that the picture went out with the elements, so it does not publish the picture
    // alone.
    m_published = true;
    Put(QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())));
  });
  m_changed = QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged,
                               [this] { Receive(); });
  Receive();
}

CSystemClipboard::~CSystemClipboard() {
  QObject::disconnect(m_changed);
  m_port.SetListener({});
}

void CSystemClipboard::Put(const QByteArray &bytes) {
  auto *data = new QMimeData;
  if (!bytes.isEmpty())
    data->setData(kNetElementsMimeType, bytes);
  if (!m_picture.isNull())
    data->setImageData(m_picture);
  // Each call replaces the whole clipboard content, so both formats must travel in one object,
  // which the clipboard then owns.
  QGuiApplication::clipboard()->setMimeData(data);
}

void CSystemClipboard::Receive() {
  const QMimeData *data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasFormat(kNetElementsMimeType))
    return;
  const QByteArray bytes = data->data(kNetElementsMimeType);
  if (bytes.isEmpty())
    return;
  m_port.Receive(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}
