//===- NetFile.h - The net file (kvn) ---------------------------*- C++ -*-===//
//
// A net file holds one net and the canvas grid, plain or encrypted with a
// password. Layout (integers little-endian):
//
//   offset 0  4 bytes  marker: 0x5AA5A55A (5A A5 A5 5A) plain,
//                             0xA55A5AA5 (A5 5A 5A A5) encrypted
//   then               encrypted only: the 32-bit check word, the first item
//                      that passes through the password filter
//   then               the net record (CNeuronNet::Serialize)
//   then               the grid record (CGrid::Serialize, 6 bytes)
//
// In an encrypted file everything behind the marker is the chunk stream of
// CFileEx keyed by CEncryption. Files of early versions have no marker: a
// file whose first four bytes are neither marker is read as plain from its
// first byte. The file version is the schema the net record's elements
// carried: versions -1 and 1 have no grid record, 2 to 23 have one, any
// other version is a file of a newer program. Writing always writes version
// 23 with a marker and a grid record.
//
// This layer knows no document: the caller says where a password comes from
// (SNetFilePasswordSource) and shows the messages. Reading fills a fresh net
// and grid, so a file that cannot be read changes nothing the caller holds;
// the process-wide state a net record sets while it is read (randomisation
// settings, file version) is put back when reading fails. Nothing a file says
// makes the reader allocate more than the file can hold (the archive checks
// every count and length against what the file can still deliver). Writing
// is a safe save: the new file replaces the old one only when it was written
// completely, so a failed or killed save leaves the old file whole.
//
// The password key is process-wide (CEncryption): net and lesson files must
// not be read or written on two threads at once. Passwords are never logged
// or shown.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/BuildProgress.h"
#include "core/GraphObj.h"
#include "core/Grid.h"
#include "lessons/LessonFile.h"
#include "platform/UiService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CArchive;
class CNeuronNet;

/// Marker of a plain net file.
inline constexpr uint32_t kNetFileMarkerPlain = 0x5AA5A55Au;
/// Marker of an encrypted net file.
inline constexpr uint32_t kNetFileMarkerEncrypted = 0xA55A5AA5u;
/// The first word behind the encrypted marker, deciphered; the same for net
/// and lesson files. Another value means a wrong password.
inline constexpr uint32_t kNetFileCheckWord = kLessonFileCheckWord;

/// The type list entry and extension of net file choosers.
inline constexpr char kNetFileFilterText[] = "Kelvanor Neural Net (*.kvn)";
inline constexpr char kNetFileFilterPattern[] = "*.kvn";
inline constexpr char kNetFileExtension[] = "kvn";

/// Whether a net file is (to be) encrypted, and with which password.
struct SNetFileEncryption {
  bool encrypted = false;
  std::string password;
};

/// Where the reader of an encrypted file gets its password.
struct SNetFilePasswordSource {
  /// Try the default password of CEncryption first, when one is set.
  bool tryDefault = true;
  /// Asked once when no default password fits: the entered password, or
  /// nothing when cancelled. A ticked "set as default" makes the entry the
  /// default password before it is tried. Empty: never asks (the file is
  /// then refused as cancelled).
  std::function<std::optional<SPasswordEntry>()> ask;
};

/// How reading or writing a net file ended.
enum class ENetFileResult {
  ok,              ///< done
  cannotOpen,      ///< the file could not be opened
  cancelled,       ///< encrypted, and no password was given
  wrongPassword,   ///< encrypted, and the password given does not fit
  invalidPassword, ///< writing: the password cannot key the cipher
  damaged,         ///< reading: the content is not a readable net file
  newerVersion,    ///< reading: the file version is outside the known range
  writeFailed,     ///< writing: the file could not be written (old file kept)
};

/// What a file version carries behind the net record.
enum class ENetFileVersionKind {
  noGrid, ///< -1 (no version seen) or 1: no grid record
  grid,   ///< 2..23: a grid record
  newer,  ///< any other value: a file of a newer program
};
ENetFileVersionKind ClassifyNetFileVersion(int32_t version);

/// What is known of a net file that could not be read.
enum class ENetFileDamage {
  possiblyNewer, ///< nothing tells that its version is one this program reads
  damaged,       ///< a net file of a version this program reads
  notNetFile,    ///< no net file marker and no element readable
  empty,         ///< the file holds nothing
};

/// What the file \p path, whose reading failed, is known to be. \p version
/// is the file version its element records gave, kNoFileVersion when none
/// was read.
ENetFileDamage ClassifyNetFileDamage(const std::string &path, int32_t version);

/// What a net file holds.
struct SNetFileContents {
  std::unique_ptr<CNeuronNet> net;
  CGrid grid;           ///< the file's grid; the grid defaults when it has none
  bool hasGrid = false; ///< the file carried a grid record
  int32_t version = kNoFileVersion;
  SNetFileEncryption encryption;
};

//===----------------------------------------------------------------------===//
// The marker layer, on an archive over a CFileEx
//===----------------------------------------------------------------------===//

/// One password attempt on the loading archive \p ar: rereads the marker
/// and, for an encrypted file, keys CEncryption with \p password, switches
/// the filter on and compares the first deciphered word with the check word.
/// On success the archive stands at the net record. A file that is not
/// encrypted is rewound and sets \p encryption to plain.
/// \returns whether \p password opens the file.
bool TryNetFilePassword(CArchive &ar, const std::string &password,
                        SNetFileEncryption &encryption);

/// Reads the marker from the loading archive \p ar (over a CFileEx) and
/// settles the password through \p source; leaves the archive at the net
/// record and stores the file's encryption in \p encryption (unchanged
/// unless ok). \returns ok, cancelled or wrongPassword.
/// \throws CArchiveException, CFileException for a damaged or short file.
ENetFileResult ReadNetFileHeader(CArchive &ar, const SNetFilePasswordSource &source,
                                 SNetFileEncryption &encryption);

/// Writes the marker (and for an encrypted file the check word through the
/// filter) to the storing archive \p ar (over a CFileEx for an encrypted
/// file). \returns ok, or invalidPassword when the password cannot key the
/// cipher (nothing written then).
/// \throws CArchiveException, CFileException when writing fails.
ENetFileResult WriteNetFileHeader(CArchive &ar, const SNetFileEncryption &encryption);

//===----------------------------------------------------------------------===//
// Whole files
//===----------------------------------------------------------------------===//

/// Reads the net file \p path into \p contents (a fresh net and grid; left
/// empty unless ok). \returns ok, cannotOpen, cancelled, wrongPassword,
/// damaged or newerVersion (\p contents.version tells which).
ENetFileResult ReadNetFile(const std::string &path, const SNetFilePasswordSource &source,
                           SNetFileContents &contents);

/// Reads a net file from the loading archive \p ar over an open CFileEx, as
/// ReadNetFile does.
ENetFileResult ReadNetFileFrom(CArchive &ar, const SNetFilePasswordSource &source,
                               SNetFileContents &contents);

/// Reads the net record and, as the file version says, the grid record from
/// the loading archive \p ar (standing behind the marker layer) into a fresh
/// net and grid. On success \p contents takes them (its encryption is kept);
/// otherwise \p contents is left as it was, except for its version (the
/// newer one; for a damaged record the one its elements gave, or
/// kNoFileVersion), and the process-wide state the record sets is put back.
/// \p built, when given, is told how far building the net from its record
/// has come (CBuildProgress).
/// \returns ok, damaged or newerVersion.
ENetFileResult ReadNetFileRecords(CArchive &ar, SNetFileContents &contents,
                                  const CBuildProgress::Watcher &built = {});

/// Writes \p net and \p grid to \p path with a safe save, encrypted as
/// \p encryption says. \returns ok, invalidPassword or writeFailed; on
/// failure the file at \p path is as it was.
ENetFileResult WriteNetFile(const std::string &path, CNeuronNet &net, const CGrid &grid,
                            const SNetFileEncryption &encryption);

/// Writes the body (marker, net record, grid record) to the storing archive
/// \p ar, as WriteNetFile does.
/// \throws CArchiveException, CFileException when writing fails.
ENetFileResult WriteNetFileTo(CArchive &ar, CNeuronNet &net, const CGrid &grid,
                              const SNetFileEncryption &encryption);

/// Writes the net record (version 23) and the grid record to the storing
/// archive \p ar, behind the marker layer.
/// \throws CArchiveException, CFileException when writing fails.
void WriteNetFileRecords(CArchive &ar, CNeuronNet &net, const CGrid &grid);
