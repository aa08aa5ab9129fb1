//===- RegularProfile.cpp - A profile read only from regular files --------===//

#include "qtcommon/RegularProfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

/// The folder where QSettings keeps the native-format files of \p scope, as
/// QSettings::setPath may have changed it: the folder two levels above a
/// file of an organisation that nobody has (reading it opens nothing).
QString ScopeFolder(QSettings::Scope scope) {
  const QSettings probe(QSettings::NativeFormat, scope, QStringLiteral(" kv profile probe"),
                        QStringLiteral("probe"));
  return QFileInfo(QFileInfo(probe.fileName()).path()).path();
}

/// Whether \p path is there and is not a regular file (a link is followed,
/// as QSettings' open does).
bool IsOdd(const QString &path) {
  struct stat info;
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

} // namespace

std::string FindOddProfileFile(const QString &organization, const QString &application) {
  std::vector<QString> folders = {ScopeFolder(QSettings::UserScope),
                                  ScopeFolder(QSettings::SystemScope)};
  // The system's configuration folders beyond the first.
  if (const char *dirs = std::getenv("XDG_CONFIG_DIRS"))
    for (const QString &folder : QString::fromLocal8Bit(dirs).split(u':', Qt::SkipEmptyParts))
      folders.push_back(folder);
  const QString extension = QStringLiteral(".conf");
  for (const QString &folder : folders)
    for (const QString &path : {folder + u'/' + organization + u'/' + application + extension,
                                folder + u'/' + organization + extension})
      if (IsOdd(path))
        return path.toStdString();
  return std::string();
}

CRegularProfile::CRegularProfile(const QString &organization, const QString &application)
    : m_oddFile(FindOddProfileFile(organization, application)) {
  if (m_oddFile.empty())
    return;
  m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/profile-XXXXXX"));
  if (m_folder->isValid()) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder->path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_folder->path());
  }
  std::cerr << "The profile file " << m_oddFile
            << " is not a regular file: this run neither reads nor writes it.\n";
}

CRegularProfile::~CRegularProfile() = default;
