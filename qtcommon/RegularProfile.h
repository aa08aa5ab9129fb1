//===- RegularProfile.h - A profile read only from regular files -*- C++ -*-===//
//
// Both programs keep small per-user values in a QSettings profile (the native
// format: INI files below the user's and the system's configuration
// folders). QSettings opens its files as they are: one that is a FIFO holds
// the open, and with it the program's start, until somebody writes into it;
// a device would be read and written as a file.
//
// CRegularProfile checks the files a program's profile is read from (its
// own file and its organisation's, in the user's and in the system's
// folders) before the first QSettings of the program is made. When one of
// them is there but is not a regular file, the profile of this process moves
// to a new empty folder of its own for the program's run: nothing is read
// from the odd file and nothing is written to it (the values of this run are
// lost at its end). The folder goes when the object does.
//
//===----------------------------------------------------------------------===//
#pragma once

#include <QString>

#include <memory>
#include <string>

class QTemporaryDir;

/// Keeps a program's profile to regular files for its life (see the file
/// comment). Make it before any QSettings of the program, after the
/// QCoreApplication.
class CRegularProfile {
public:
  CRegularProfile(const QString &organization, const QString &application);
  ~CRegularProfile();
  CRegularProfile(const CRegularProfile &) = delete;
  CRegularProfile &operator=(const CRegularProfile &) = delete;

  /// The profile file that is not a regular file ("" when the profile stays
  /// where it is).
  const std::string &GetOddFile() const { return m_oddFile; }

private:
  std::string m_oddFile;
  std::unique_ptr<QTemporaryDir> m_folder;
};

/// The first of the files a QSettings profile of \p organization and
/// \p application (native format) is read from that is there but is not a
/// regular file; "" when there is none.
std::string FindOddProfileFile(const QString &organization, const QString &application);
