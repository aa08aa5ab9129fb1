//===- QtDialogService.cpp - The user-interaction port on Qt dialogs ------===//

#include "qtcommon/QtDialogService.h"

#include "qtcommon/ShownText.h"
#include "qtcommon/WindowTitleFit.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

/// The buttons of a button set, with the answer each gives.
std::vector<std::pair<QMessageBox::StandardButton, int>> ButtonsOf(unsigned type) {
  switch (type & MB_TYPEMASK) {
  case MB_OKCANCEL:
    return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
  case MB_ABORTRETRYIGNORE:
    return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY},
            {QMessageBox::Ignore, IDIGNORE}};
  case MB_YESNOCANCEL:
    return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
  case MB_YESNO:
    return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
  case MB_RETRYCANCEL:
    return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
  default:
    return {{QMessageBox::Ok, IDOK}};
  }
}

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
  case MB_ICONERROR:
    return QMessageBox::Critical;
  case MB_ICONQUESTION:
    return QMessageBox::Question;
  case MB_ICONWARNING:
    return QMessageBox::Warning;
  case MB_ICONINFORMATION:
    return QMessageBox::Information;
  default:
    return QMessageBox::NoIcon;
  }
}

/// The patterns of \p patterns (separated by ';', ',' or blanks) as the
/// chooser takes them: "*.*" means every file, also one without a dot in
/// its name, which Qt's "*.*" would leave out.
QStringList ChooserPatterns(const QString &patterns) {
  QStringList result;
  for (QString pattern : patterns.split(QRegularExpression("[;, ]+"), Qt::SkipEmptyParts)) {
    if (pattern == "*.*")
      pattern = "*";
    if (!result.contains(pattern))
      result << pattern;
  }
  return result;
}

/// "Kelvanor Lessons (*.kvl);;All Files (*)" from the filter list.
QString FilterText(const std::vector<SFileFilter> &filters) {
  static const QRegularExpression trailingList(R"(^(.*?) ?\(([^()]*)\)$)");
  QStringList parts;
  for (const SFileFilter &filter : filters) {
    // Descriptions and patterns past a title's length are cut: the chooser
    // lays out every character of them.
    const QStringList patterns = ChooserPatterns(ToQString(filter.patterns).left(kShownTitleLimit));
    QString description = ShownText(filter.description, kShownTitleLimit);
    // A description that names its patterns already ("All Files (*.*)")
    // names them once, as the chooser takes them.
    const QRegularExpressionMatch named = trailingList.match(description);
    if (named.hasMatch() && ChooserPatterns(named.captured(2)) == patterns)
      description = named.captured(1);
    const QString list = "(" + patterns.join(' ') + ")";
    parts << (description.isEmpty() ? list : description + " " + list);
  }
  return parts.join(";;");
}

/// The chooser's listing without the files the user may not run, while it
/// is on; folders stay, so that the user can go through them. (The file
/// system model's own permission filter cannot ask for one permission
/// alone.)
class CProgramsOnlyProxy : public QSortFilterProxyModel {
public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  void SetOn(bool on) {
    if (on == m_on)
      return;
    m_on = on;
    invalidateFilter();
  }

protected:
  bool filterAcceptsRow(int row, const QModelIndex &parent) const override {
    const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
    if (!m_on || !files)
      return true;
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    return info.isDir() || info.isExecutable();
  }

private:
  bool m_on = false;
};

/// While a filter that asks for programs is chosen, the chooser lists only
/// the files the user may run (name filters alone go by the name).
void FollowExecutableFilters(QFileDialog &dialog, const std::vector<SFileFilter> &filters) {
  const bool any = std::any_of(filters.begin(), filters.end(),
                               [](const SFileFilter &filter) { return filter.executablesOnly; });
  if (!any)
    return;
  // The desktop's own chooser would not filter by mode; a filter that
  // lists programs by their mode has no pattern to show.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  auto *proxy = new CProgramsOnlyProxy(&dialog);
  dialog.setProxyModel(proxy);
  const QStringList names = dialog.nameFilters();
  auto follow = [proxy, filters, names](const QString &chosen) {
    // The chooser names a filter as shown, without its patterns; before a
    // choice it shows the first.
    size_t index = 0;
    for (qsizetype i = 0; i < names.size(); ++i)
      if (names[i] == chosen || names[i].startsWith(chosen + " ("))
        index = size_t(i);
    proxy->SetOn(index < filters.size() && filters[index].executablesOnly);
  };
  follow(QString());
  QObject::connect(&dialog, &QFileDialog::filterSelected, proxy, follow);
}

QString StartPath(const SFileDialogOptions &options) {
  // A name longer than any path names no file: the chooser starts in the
  // folder.
  if (options.initialName.empty() || options.initialName.size() >= PATH_MAX)
    return ToQString(options.initialFolder.size() < PATH_MAX ? options.initialFolder : std::string());
  if (options.initialFolder.empty() || options.initialName.front() == '/')
    return ToQString(options.initialName);
  return ToQString(options.initialFolder + "/" + options.initialName);
}

/// Appends the default extension to a chosen name without one.
std::string WithExtension(std::string path, const std::string &extension) {
  if (extension.empty())
    return path;
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    path += "." + extension;
  return path;
}

/// A text whose lines line up label and value with tabs ("Links:\t\t5")
/// as a table, so that the values stand in one column whatever the font;
/// lines without a tab span both columns.
QString TabbedTextAsTable(const QString &text) {
  QString html = "<table cellspacing=\"0\" cellpadding=\"1\">";
  for (const QString &line : text.split('\n')) {
    const qsizetype first = line.indexOf('\t');
    if (first < 0) {
      html += "<tr><td colspan=\"2\">" + (line.isEmpty() ? QString("&nbsp;") : line.toHtmlEscaped()) +
              "</td></tr>";
      continue;
    }
    const QString label = line.left(first);
    const QString value = line.mid(line.lastIndexOf('\t') + 1);
    html += "<tr><td>" + label.toHtmlEscaped() + "</td><td style=\"padding-left:12px\">" +
            value.toHtmlEscaped() + "</td></tr>";
  }
  return html + "</table>";
}

} // namespace

CQtDialogService::CQtDialogService(QWidget *parent, std::string defaultCaption)
    : m_parent(parent), m_defaultCaption(std::move(defaultCaption)) {}

QWidget *CQtDialogService::DialogParent() const {
  // A box asked for while a dialog is open (a value it refuses) belongs to
  // that dialog, so that the dialog stays in sight behind it.
  if (QWidget *modal = QApplication::activeModalWidget())
    return modal;
  QWidget *active = QApplication::activeWindow();
  if (active && active->isVisible() && active->windowType() != Qt::Popup)
    return active;
  return m_parent;
}

int CQtDialogService::MessageBox(const std::string &text, const std::string &caption,
                             unsigned type) {
  QMessageBox box(DialogParent());
  box.setWindowTitle(ShownText(caption.empty() ? m_defaultCaption : caption, kShownTitleLimit));
  const QString shown = ShownText(text).remove('\r');
  if (shown.contains('\t')) {
    box.setTextFormat(Qt::RichText);
    box.setText(TabbedTextAsTable(shown));
  } else {
    box.setText(shown);
  }
  box.setIcon(IconOf(type));
  FitMessageBoxToTitle(box);
  const auto buttons = ButtonsOf(type);
  QMessageBox::StandardButtons set;
  for (const auto &[button, answer] : buttons)
    set |= button;
  box.setStandardButtons(set);
  // Escape and closing the box answer as its Cancel or only button would.
  int escapeAnswer = GetNoWindowAnswer(type & MB_TYPEMASK);
  for (const auto &[button, answer] : buttons)
    if (answer == escapeAnswer)
      box.setEscapeButton(button);
  box.exec();
  QAbstractButton *clicked = box.clickedButton();
  for (const auto &[button, answer] : buttons)
    if (clicked && clicked == box.button(button))
      return answer;
  return escapeAnswer;
}

std::optional<std::string> CQtDialogService::InputText(const std::string &caption,
                                                   const std::string &prompt,
                                                   const std::string &initial) {
  bool ok = false;
  QString text = QInputDialog::getText(DialogParent(), ShownText(caption, kShownTitleLimit), ShownText(prompt),
                                       QLineEdit::Normal, ToQString(initial), &ok);
  if (!ok)
    return std::nullopt;
  return text.toStdString();
}

std::optional<std::string> CQtDialogService::ChooseOpenFile(const SFileDialogOptions &options) {
  QFileDialog dialog(DialogParent(), ShownText(options.title, kShownTitleLimit), StartPath(options),
                     FilterText(options.filters));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(options.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  FollowExecutableFilters(dialog, options.filters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

std::optional<std::string> CQtDialogService::ChooseSaveFile(const SFileDialogOptions &options) {
  QFileDialog dialog(DialogParent(), ShownText(options.title, kShownTitleLimit), StartPath(options),
                     FilterText(options.filters));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(ToQString(options.defaultExtension));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.promptOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return WithExtension(dialog.selectedFiles().front().toStdString(), options.defaultExtension);
}

void CQtDialogService::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void CQtDialogService::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

std::optional<SPasswordEntry> CQtDialogService::InputPassword(EPasswordPurpose) {
  return std::nullopt;
}
