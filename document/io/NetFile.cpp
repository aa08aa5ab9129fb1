//===- NetFile.cpp - The net file (kvn) -----------------------------------===//

#include "document/io/NetFile.h"

#include "core/Encryption.h"
#include "core/FileEx.h"
#include "core/NetRecordReadState.h"
#include "core/PasswordFile.h"
#include "core/NeuronNet.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"

#include <exception>

namespace {

/// The archive's file as a CFileEx, or nullptr.
CFileEx *GetFileEx(CArchive &ar) { return dynamic_cast<CFileEx *>(ar.GetFile()); }

/// Whether the loading archive \p ar stands at the first byte of a plain
/// file: the net record of an early file, which has no marker.
bool IsAtEarlyRecord(CArchive &ar) {
  CFileEx *file = GetFileEx(ar);
  if (file && file->IsFilterEnabled())
    return false;
  ar.Flush(); // hands back what was buffered
  return ar.GetFile()->GetPosition() == 0;
}

/// Switches the filter off, drops what the archive has buffered and moves
/// the file to its start.
void Rewind(CArchive &ar) {
  if (CFileEx *file = GetFileEx(ar))
    AttachEncryption(*file);
  ar.Flush();
  ar.GetFile()->SeekToBegin();
}

} // namespace

ENetFileVersionKind ClassifyNetFileVersion(int32_t version) {
  if (version == kNoFileVersion || version == 1)
    return ENetFileVersionKind::noGrid;
  if (version >= 2 && version <= kCurrentFileVersion)
    return ENetFileVersionKind::grid;
  return ENetFileVersionKind::newer;
}

ENetFileDamage ClassifyNetFileDamage(const std::string &path, int32_t version) {
  if (version != kNoFileVersion)
    return ClassifyNetFileVersion(version) == ENetFileVersionKind::newer
               ? ENetFileDamage::possiblyNewer
               : ENetFileDamage::damaged;
  // Nothing of the file's version is known: its start tells what it is.
  CFile file;
  if (path.empty() || !file.Open(path, CFile::modeRead))
    return ENetFileDamage::possiblyNewer;
  uint8_t bytes[4] = {};
  const size_t count = file.Read(bytes, sizeof bytes);
  if (count == 0)
    return ENetFileDamage::empty;
  if (count < sizeof bytes)
    return ENetFileDamage::notNetFile;
  const uint32_t marker = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                          uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  // Every file of a program newer than the early ones starts with a marker.
  if (marker == kNetFileMarkerPlain || marker == kNetFileMarkerEncrypted)
    return ENetFileDamage::possiblyNewer;
  return ENetFileDamage::notNetFile;
}

//===----------------------------------------------------------------------===//
// The marker layer
//===----------------------------------------------------------------------===//

bool TryNetFilePassword(CArchive &ar, const std::string &password,
                        SNetFileEncryption &encryption) {
  CFileEx *file = GetFileEx(ar);
  if (!file)
    return false;
  switch (TryFilePassword(ar, *file, kNetFileMarkerEncrypted, kNetFileCheckWord, password)) {
  case EPasswordAttempt::plain:
    encryption = SNetFileEncryption();
    return false;
  case EPasswordAttempt::fits:
    return true;
  case EPasswordAttempt::wrong:
    return false;
  }
  return false;
}

ENetFileResult ReadNetFileHeader(CArchive &ar, const SNetFilePasswordSource &source,
                                 SNetFileEncryption &encryption) {
  Rewind(ar);
  uint32_t marker = 0;
  ar >> marker;
  if (marker != kNetFileMarkerEncrypted) {
    if (marker != kNetFileMarkerPlain) {
      // An early file without marker: the net record starts at byte 0.
      ar.Flush();
      ar.GetFile()->SeekToBegin();
    }
    encryption = SNetFileEncryption();
    return ENetFileResult::ok;
  }
  if (!GetFileEx(ar))
    throw CArchiveException(CArchiveException::genericException,
                            "encrypted net files are read through a filter file");

  SNetFileEncryption found;
  CEncryption *key = CEncryption::GetInstance();
  if (source.tryDefault && key->HasDefaultPassword()) {
    const std::string password = key->GetDefaultPassword();
    if (TryNetFilePassword(ar, password, found)) {
      encryption = {true, password};
      return ENetFileResult::ok;
    }
  }
  if (!source.ask)
    return ENetFileResult::cancelled;
  std::optional<SPasswordEntry> entry = source.ask();
  if (!entry)
    return ENetFileResult::cancelled;
  if (entry->setAsDefault)
    key->SetDefaultPassword(entry->password);
  bool fits;
  {
    CWaitCursor wait;
    fits = TryNetFilePassword(ar, entry->password, found);
  }
  if (!fits)
    return ENetFileResult::wrongPassword;
  encryption = {true, entry->password};
  return ENetFileResult::ok;
}

ENetFileResult WriteNetFileHeader(CArchive &ar, const SNetFileEncryption &encryption) {
  CFileEx *file = GetFileEx(ar);
  if (!encryption.encrypted) {
    if (file)
      file->EnableFilter(false);
    ar << kNetFileMarkerPlain;
    return ENetFileResult::ok;
  }
  if (!file)
    throw CArchiveException(CArchiveException::genericException,
                            "encrypted net files are written through a filter file");
  if (!CEncryption::GetInstance()->SetPassword(encryption.password))
    return ENetFileResult::invalidPassword;
  AttachEncryption(*file);
  ar << kNetFileMarkerEncrypted;
  ar.Flush(); // the marker reaches the file in plain
  file->EnableFilter(true);
  ar << kNetFileCheckWord;
  return ENetFileResult::ok;
}

//===----------------------------------------------------------------------===//
// Whole files
//===----------------------------------------------------------------------===//

ENetFileResult ReadNetFileRecords(CArchive &ar, SNetFileContents &contents,
                                  const CBuildProgress::Watcher &built) {
  const CNetRecordReadState saved;
  SNetFileContents read;
  read.encryption = contents.encryption;
  read.net = std::make_unique<CNeuronNet>();
  try {
    const bool early = IsAtEarlyRecord(ar);
    // A record without elements carries no version: it is taken as the
    // version every file is written in.
    SetFileVersion(kCurrentFileVersion);
    CBuildProgress progress(built);
    read.net->Load(ar, progress);
    read.version = GetFileVersion();
    switch (ClassifyNetFileVersion(read.version)) {
    case ENetFileVersionKind::newer:
      saved.Restore();
      contents.version = read.version;
      return ENetFileResult::newerVersion;
    case ENetFileVersionKind::grid:
      read.grid.Serialize(ar);
      read.hasGrid = true;
      break;
    case ENetFileVersionKind::noGrid:
      break;
    }
    // An early file ends with its records: a file of zeros, say, reads as
    // an empty record long before its end.
    uint8_t more = 0;
    if (early && ar.Read(&more, 1) != 0)
      throw CArchiveException(CArchiveException::genericException,
                              "bytes after the net record of a file without marker");
  } catch (const std::exception &) {
    // CArchiveException, CFileException, or memory running out on a
    // damaged file: the fresh net goes, nothing else changed. The file's
    // version is known once an element has been read.
    const CNeuronNet &net = *read.net;
    const bool elementRead =
        !net.GetNeurons().empty() || !net.GetLinks().empty() || !net.GetGroups().empty();
    contents.version = elementRead ? GetFileVersion() : kNoFileVersion;
    saved.Restore();
    return ENetFileResult::damaged;
  }
  contents = std::move(read);
  return ENetFileResult::ok;
}

ENetFileResult ReadNetFileFrom(CArchive &ar, const SNetFilePasswordSource &source,
                               SNetFileContents &contents) {
  SNetFileEncryption encryption;
  try {
    const ENetFileResult header = ReadNetFileHeader(ar, source, encryption);
    if (header != ENetFileResult::ok)
      return header;
  } catch (const std::exception &) {
    return ENetFileResult::damaged;
  }
  SNetFileContents read;
  read.encryption = encryption;
  const ENetFileResult result = ReadNetFileRecords(ar, read);
  if (result == ENetFileResult::ok)
    contents = std::move(read);
  else
    contents.version = read.version;
  return result;
}

ENetFileResult ReadNetFile(const std::string &path, const SNetFilePasswordSource &source,
                           SNetFileContents &contents) {
  CFileEx file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
    return ENetFileResult::cannotOpen;
  ENetFileResult result;
  {
    CArchive ar(&file, CArchive::load);
    result = ReadNetFileFrom(ar, source, contents);
    ar.Abort();
  }
  file.Abort();
  return result;
}

ENetFileResult WriteNetFileTo(CArchive &ar, CNeuronNet &net, const CGrid &grid,
                              const SNetFileEncryption &encryption) {
  const ENetFileResult header = WriteNetFileHeader(ar, encryption);
  if (header == ENetFileResult::ok)
    WriteNetFileRecords(ar, net, grid);
  return header;
}

void WriteNetFileRecords(CArchive &ar, CNeuronNet &net, const CGrid &grid) {
  net.Serialize(ar);
  CGrid record = grid;
  record.Serialize(ar);
}

ENetFileResult WriteNetFile(const std::string &path, CNeuronNet &net, const CGrid &grid,
                            const SNetFileEncryption &encryption) {
  CFileEx file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareDenyWrite))
    return ENetFileResult::writeFailed;
  CArchive ar(&file, CArchive::store);
  try {
    const ENetFileResult result = WriteNetFileTo(ar, net, grid, encryption);
    if (result != ENetFileResult::ok) {
      ar.Abort();
      file.Abort();
      return result;
    }
    ar.Close();
    file.Close(); // hands the data to the disk and replaces the old file
    return ENetFileResult::ok;
  } catch (const std::exception &) {
    ar.Abort();
    file.Abort();
    return ENetFileResult::writeFailed;
  }
}
