//===- WebLinkNoticeReporter.cpp - WebLink notices in the window ----------===//

#include "app/weblink/WebLinkNoticeReporter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <iostream>
#include <utility>

namespace {

// The reporter ReportWebLinkNotice hands its notices to. The first one constructed takes the place
// and its destructor gives it back. The pointer has no lock and Report touches widgets, so notices
// must arrive on the GUI thread; OnPeerStalled queues its notice for that reason.
CWebLinkNoticeReporter *g_reporter = nullptr;

/// The box texts keep the "\r\n" line ends of the other boxes; Qt wants
/// "\n".
QString BoxText(const std::string &text) {
  QString result = QString::fromStdString(text);
  result.remove(QLatin1Char('\r'));
  return result;
}

// A steady clock, because the log only subtracts these values: setting the system time can neither
// split nor join a burst. The value is no time of day.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

CWebLinkNoticeReporter::CWebLinkNoticeReporter(QMainWindow *window)
    : QObject(window), m_window(window) {
  m_button = new QToolButton(window);
  m_button->setObjectName("webLinkNotices");
  m_button->setAutoRaise(true);
  m_button->setToolTip("Show the WebLink notices");
  m_button->hide(); // until the first notice
  window->statusBar()->addPermanentWidget(m_button);
  connect(m_button, &QToolButton::clicked, this, [this] { ShowList(); });
  // A later reporter does not replace the first, and the destructor clears the pointer only when
  // it is its own, so a second window's reporter can go without uninstalling the first.
  if (!g_reporter)
    g_reporter = this;
}

CWebLinkNoticeReporter::~CWebLinkNoticeReporter() {
  if (g_reporter == this)
    g_reporter = nullptr;
}

void CWebLinkNoticeReporter::Report(SWebLinkNotice notice) {
  // Copied first because the notice is moved into the log below, while OpenBox needs its text
  // afterwards.
  const std::string boxText = notice.boxText;
  m_window->statusBar()->showMessage(QString::fromStdString(notice.summary), kStatusShownMs);
  AppendToList(notice);
  const bool opens = m_log.Add(std::move(notice), NowMs());
  // Counts each notice reported, also those the log has dropped: after 620 notices the button says
  // 620 while the list holds the last 500.
  m_button->setText(QString("WebLink notices (%1)").arg(qulonglong(m_log.GetReportedCount())));
  // The panes may leave the message no room: the button tells the last one.
  m_button->setToolTip(QString::fromStdString(m_log.Entries().back().summary));
  m_button->show();
  if (opens)
    OpenBox(boxText);
}

void CWebLinkNoticeReporter::OpenBox(const std::string &text) {
  // Shown with show(), not exec(), so Report returns at once. The box therefore lives on the heap
  // and deletes itself when closed; m_box is a QPointer and turns null then.
  auto *box = new QMessageBox(QMessageBox::Critical, "WebLink Error", BoxText(text),
                              QMessageBox::Ok, m_window);
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setObjectName("webLinkNoticeBox");
  m_box = box;
  m_log.SetBoxOpen(true);
  connect(box, &QMessageBox::finished, this, [this] { m_log.SetBoxOpen(false); });
  connect(box, &QObject::destroyed, this, [this] { m_log.SetBoxOpen(false); });
  box->show();
}

void CWebLinkNoticeReporter::AppendToList(const SWebLinkNotice &notice) {
  // Without an open list there is nothing to add: ShowList fills a new one from the log.
  if (!m_list)
    return;
  // Keeps the rows in step with the log, which drops its oldest entry at the same count. takeItem
  // gives up the widget's ownership, so the item must be deleted here.
  if (m_list->count() >= int(CWebLinkNoticeLog::kKept))
    delete m_list->takeItem(0);
  m_list->addItem(QString::fromStdString(notice.summary));
  m_list->scrollToBottom();
}

void CWebLinkNoticeReporter::ShowList() {
  if (!m_listWindow) {
    auto *window = new QDialog(m_window);
    window->setObjectName("webLinkNoticeList");
    window->setWindowTitle("WebLink Notices");
    window->setModal(false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(window);
    m_list = new QListWidget(window);
    for (const SWebLinkNotice &notice : m_log.Entries())
      m_list->addItem(QString::fromStdString(notice.summary));
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, window);
    // The Close button has the reject role, so the button box emits rejected for it, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
    layout->addWidget(buttons);
    // m_list is a plain pointer, unlike m_listWindow, and AppendToList tests it; it has to be
    // cleared when the window goes.
    connect(window, &QObject::destroyed, this, [this] { m_list = nullptr; });
    window->resize(560, 300);
    m_listWindow = window;
  }
  m_list->scrollToBottom();
  m_listWindow->show();
  m_listWindow->raise();
  m_listWindow->activateWindow();
}

void ReportWebLinkNotice(SWebLinkNotice notice) {
  if (g_reporter) {
    g_reporter->Report(std::move(notice));
    return;
  }
  // Only the summary is written; the box text is dropped.
  std::cerr << notice.summary << '\n';
}
