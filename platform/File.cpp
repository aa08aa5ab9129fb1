//===- File.cpp - Binary files on disk and in memory ----------------------===//

#include "platform/File.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <typeinfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned kAccessMask = 0x0003;

/// Largest chunk handed to one read() or write() call.
constexpr size_t kMaxIoChunk = 1u << 30;

/// Fills \p error (when given) and returns false.
bool Fail(CFileException *error, int err, const std::string &path) {
  if (error)
    *error = CFileException(CFileException::CauseFromErrno(err), path, err);
  return false;
}

/// Fills \p error (when given) for \p path, which names no regular file
/// (a FIFO, a device or a socket), and returns false.
bool FailNotRegular(CFileException *error, const std::string &path) {
  if (error)
    *error = CFileException(CFileException::notRegularFile, path, 0);
  return false;
}

/// Whether \p path names a regular file or nothing.
bool IsRegularOrMissing(const std::string &path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) != 0)
    return errno == ENOENT;
  return S_ISREG(info.st_mode);
}

/// Folder part of \p path ("." when it has none).
std::string FolderOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

/// File-name part of \p path.
std::string NameOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Hands a folder's entries to the disk after a rename; errors are ignored.
void SyncFolder(const std::string &folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  (void)::fsync(fd);
  ::close(fd);
}

// A safe save of "folder/name" writes "folder/.name.XXXXXXXX.tmp", with eight
// characters of kSuffixDigits in place of the Xs.
constexpr char kSuffixDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 8;
constexpr std::string_view kTempExtension = ".tmp";

/// A random suffix for temporary file names.
std::string RandomSuffix() {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = [] {
    std::random_device device;
    return (uint64_t(device()) << 32) ^ device();
  }();
  uint64_t value = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull) ^ uint64_t(::getpid());
  std::string text;
  for (size_t i = 0; i < kSuffixLength; ++i) {
    text += kSuffixDigits[value % (sizeof(kSuffixDigits) - 1)];
    value /= sizeof(kSuffixDigits) - 1;
  }
  return text;
}

/// The temporary file name of a safe save of \p name.
std::string TempNameFor(const std::string &name) {
  return "." + name + "." + RandomSuffix() + std::string(kTempExtension);
}

/// Whether \p entry is a temporary file name that a safe save of \p name
/// makes (TempNameFor).
bool IsTempNameFor(std::string_view entry, std::string_view name) {
  const size_t length = 1 + name.size() + 1 + kSuffixLength + kTempExtension.size();
  if (entry.size() != length || entry[0] != '.' || entry.substr(1, name.size()) != name ||
      entry[1 + name.size()] != '.' || !entry.ends_with(kTempExtension))
    return false;
  const std::string_view suffix = entry.substr(2 + name.size(), kSuffixLength);
  return suffix.find_first_not_of(kSuffixDigits) == std::string_view::npos;
}

/// A file time in nanoseconds.
int64_t Nanoseconds(const struct timespec &time) {
  return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

/// Removes, from \p folder, the temporary files of safe saves of \p name
/// that are stale: a regular file with such a name, owned by this user, last
/// changed before \p before (ns), and held by no live save (every save keeps
/// an exclusive lock on its temporary file until it is renamed or removed,
/// and a killed process loses its locks). Errors leave files where they are.
void RemoveStaleTemps(const std::string &folder, const std::string &name,
                      int64_t before) noexcept {
  DIR *dir = ::opendir(folder.c_str());
  if (!dir)
    return;
  const int dirFd = ::dirfd(dir);
  const uid_t user = ::geteuid();
  while (const dirent *entry = ::readdir(dir)) {
    if (!IsTempNameFor(entry->d_name, name))
      continue;
    struct stat named;
    if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(named.st_mode) || named.st_uid != user || Nanoseconds(named.st_mtim) >= before)
      continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat opened;
    // The name still names the file looked at, and no live save holds it.
    if (::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      (void)::unlinkat(dirFd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

} // namespace

//===----------------------------------------------------------------------===//
// CFile
//===----------------------------------------------------------------------===//

CFile::CFile() = default;

CFile::~CFile() { CloseDescriptor(); }

int CFile::OpenDescriptor(const std::string &path, unsigned flags, bool regularOnly,
                          CFileException *error) {
  int oflags = O_CLOEXEC | O_NONBLOCK;
  switch (flags & kAccessMask) {
  case modeRead:
    oflags |= O_RDONLY;
    break;
  case modeWrite:
    oflags |= O_WRONLY;
    break;
  case modeReadWrite:
    oflags |= O_RDWR;
    break;
  default:
    Fail(error, EINVAL, path);
    return -1;
  }
  if (flags & modeCreate)
    oflags |= O_CREAT;
  const bool writes = (flags & kAccessMask) != modeRead;
  const bool truncate = (flags & modeCreate) && !(flags & modeNoTruncate) && writes;
  // What is written goes only into a regular file: a device or a FIFO in
  // its place is not even opened (opening some devices does something).
  if (writes) {
    struct stat target;
    if (::stat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode)) {
      FailNotRegular(error, path);
      return -1;
    }
  }
  // Opened without waiting (a FIFO without a partner would hold the open for
  // ever) and emptied only once the file is known to be one that may be.
  int fd;
  do {
    fd = ::open(path.c_str(), oflags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ENXIO: a FIFO that nobody reads, opened for writing.
    if (errno == ENXIO)
      FailNotRegular(error, path);
    else
      Fail(error, errno, path);
    return -1;
  }
  struct stat info;
  int err = 0;
  if (::fstat(fd, &info) != 0)
    err = errno;
  else if (S_ISDIR(info.st_mode))
    err = EISDIR;
  else if ((regularOnly || writes) && !S_ISREG(info.st_mode)) {
    ::close(fd);
    FailNotRegular(error, path);
    return -1;
  } else if (truncate && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
    err = errno;
  else if (int status = ::fcntl(fd, F_GETFL); status < 0 ||
                                               ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    err = errno;
  if (err != 0) {
    ::close(fd);
    Fail(error, err, path);
    return -1;
  }
  return fd;
}

bool IsSpecialFile(const std::string &path) {
  struct stat info;
  if (path.empty() || ::lstat(path.c_str(), &info) != 0)
    return false;
  return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ||
         S_ISSOCK(info.st_mode);
}

bool CFile::Open(const std::string &path, unsigned flags, CFileException *error) {
  if (m_isOpen)
    Abort();
  if (path.empty())
    return Fail(error, ENOENT, path);
  int fd = OpenDescriptor(path, flags, m_regularOnly, error);
  if (fd < 0)
    return false;
  m_fd = fd;
  m_isOpen = true;
  m_path = path;
  return true;
}

void CFile::ThrowError(int err) const {
  throw CFileException(CFileException::CauseFromErrno(err), m_path, err);
}

void CFile::CloseDescriptor() noexcept {
  if (m_fd >= 0)
    ::close(m_fd);
  m_fd = -1;
  m_isOpen = false;
}

size_t CFile::Read(void *buffer, size_t count) {
  if (m_fd < 0)
    ThrowError(EBADF);
  auto *out = static_cast<uint8_t *>(buffer);
  size_t done = 0;
  while (done < count) {
    ssize_t got = ::read(m_fd, out + done, std::min(count - done, kMaxIoChunk));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        break; // a descriptor that does not wait has nothing more now
      ThrowError(errno);
    }
    if (got == 0)
      break;
    done += size_t(got);
  }
  return done;
}

void CFile::Write(const void *data, size_t count) {
  if (m_fd < 0)
    ThrowError(EBADF);
  const auto *in = static_cast<const uint8_t *>(data);
  size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(m_fd, in + done, std::min(count - done, kMaxIoChunk));
    if (put < 0) {
      if (errno == EINTR)
        continue;
      ThrowError(errno);
    }
    if (put == 0)
      ThrowError(ENOSPC);
    done += size_t(put);
  }
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from) {
  if (m_fd < 0)
    ThrowError(EBADF);
  int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
  off_t result = ::lseek(m_fd, off_t(offset), whence);
  if (result < 0)
    ThrowError(errno);
  return uint64_t(result);
}

uint64_t CFile::SeekToBegin() { return Seek(0, begin); }

uint64_t CFile::SeekToEnd() { return Seek(0, end); }

uint64_t CFile::GetPosition() const {
  if (m_fd < 0)
    ThrowError(EBADF);
  off_t result = ::lseek(m_fd, 0, SEEK_CUR);
  if (result < 0)
    ThrowError(errno);
  return uint64_t(result);
}

uint64_t CFile::GetLength() const {
  if (m_fd < 0)
    ThrowError(EBADF);
  struct stat info;
  if (::fstat(m_fd, &info) != 0)
    ThrowError(errno);
  return uint64_t(info.st_size);
}

std::optional<uint64_t> CFile::GetReadLimit() const {
  if (m_fd < 0)
    return std::nullopt;
  struct stat info;
  if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  uint64_t length = uint64_t(info.st_size);
  uint64_t position = GetPosition();
  return position >= length ? 0 : length - position;
}

void CFile::Flush() {}

void CFile::Close() {
  if (m_fd < 0) {
    m_isOpen = false;
    return;
  }
  int result = ::close(m_fd);
  int err = errno;
  m_fd = -1;
  m_isOpen = false;
  if (result != 0 && err != EINTR)
    ThrowError(err);
}

void CFile::Abort() { CloseDescriptor(); }

//===----------------------------------------------------------------------===//
// CMemFile
//===----------------------------------------------------------------------===//

CMemFile::CMemFile() { m_isOpen = true; }

CMemFile::CMemFile(std::vector<uint8_t> bytes) : m_data(std::move(bytes)) { m_isOpen = true; }

CMemFile::CMemFile(const void *data, size_t count)
    : m_data(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + count) {
  m_isOpen = true;
}

bool CMemFile::Open(const std::string &path, unsigned, CFileException *error) {
  if (error)
    *error = CFileException(CFileException::invalidFile, path, 0);
  return false;
}

void CMemFile::CheckOpen() const {
  if (!m_isOpen)
    ThrowError(EBADF);
}

size_t CMemFile::Read(void *buffer, size_t count) {
  CheckOpen();
  if (m_position >= m_data.size())
    return 0;
  size_t take = std::min(count, m_data.size() - m_position);
  std::memcpy(buffer, m_data.data() + m_position, take);
  m_position += take;
  return take;
}

void CMemFile::Write(const void *data, size_t count) {
  CheckOpen();
  if (count == 0)
    return;
  if (count > m_data.max_size() - m_position)
    ThrowError(EFBIG);
  if (m_position + count > m_data.size())
    m_data.resize(m_position + count);
  std::memcpy(m_data.data() + m_position, data, count);
  m_position += count;
}

uint64_t CMemFile::Seek(int64_t offset, SeekPosition from) {
  CheckOpen();
  int64_t base = from == begin ? 0 : from == current ? int64_t(m_position) : int64_t(m_data.size());
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
    ThrowError(EINVAL);
  m_position = size_t(base + offset);
  return m_position;
}

uint64_t CMemFile::GetPosition() const {
  CheckOpen();
  return m_position;
}

uint64_t CMemFile::GetLength() const {
  CheckOpen();
  return m_data.size();
}

std::optional<uint64_t> CMemFile::GetReadLimit() const {
  if (!m_isOpen)
    return std::nullopt;
  return m_position >= m_data.size() ? 0 : m_data.size() - m_position;
}

void CMemFile::Flush() {}

void CMemFile::Close() { m_isOpen = false; }

void CMemFile::Abort() { m_isOpen = false; }

std::vector<uint8_t> CMemFile::TakeData() {
  std::vector<uint8_t> bytes = std::move(m_data);
  m_data.clear();
  m_position = 0;
  return bytes;
}

//===----------------------------------------------------------------------===//
// CMirrorFile
//===----------------------------------------------------------------------===//

CMirrorFile::CMirrorFile() = default;

CMirrorFile::~CMirrorFile() { DiscardTemp(); }

bool CMirrorFile::Open(const std::string &path, unsigned flags, CFileException *error) {
  if (m_isOpen)
    Abort();
  bool safeSave = (flags & modeCreate) && !(flags & modeNoTruncate) &&
                  (flags & kAccessMask) != modeRead;
  if (!safeSave)
    return CFile::Open(path, flags, error);
  if (path.empty())
    return Fail(error, ENOENT, path);
  if ((flags & kAccessMask) == kAccessMask)
    return Fail(error, EINVAL, path);

  // Replace the file a symbolic link names, not the link. A link that names
  // no file (a loop of links, a file that is not there) is refused with what
  // it is.
  std::string target = path;
  struct stat linkInfo;
  if (::lstat(path.c_str(), &linkInfo) == 0 && S_ISLNK(linkInfo.st_mode)) {
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
      return Fail(error, errno, path);
    target = resolved;
    std::free(resolved);
  }
  struct stat targetInfo;
  bool exists = ::stat(target.c_str(), &targetInfo) == 0;
  if (exists && S_ISDIR(targetInfo.st_mode))
    return Fail(error, EISDIR, path);
  // A FIFO, a device or a socket is no file to replace.
  if (exists && !S_ISREG(targetInfo.st_mode))
    return FailNotRegular(error, path);
  if (exists && ::access(target.c_str(), W_OK) != 0)
    return Fail(error, errno, path);

  std::string folder = FolderOf(target);
  int oflags = O_CREAT | O_EXCL | O_CLOEXEC |
               ((flags & kAccessMask) == modeWrite ? O_WRONLY : O_RDWR);
  int fd = -1;
  std::string temp;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = folder + "/" + TempNameFor(NameOf(target));
    fd = ::open(temp.c_str(), oflags, 0666);
    if (fd < 0 && errno != EEXIST && errno != EINTR)
      break;
  }
  if (fd < 0)
    return Fail(error, errno, path);
  // The lock tells later saves that this temporary file is in use; the file's
  // first time stamp tells which temporary files are older than this save.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  struct stat tempInfo;
  m_saveStart = ::fstat(fd, &tempInfo) == 0 ? Nanoseconds(tempInfo.st_mtim) : 0;
  if (exists) {
    // The new file keeps the group and the mode bits of the one it replaces.
    if (targetInfo.st_gid != ::getegid())
      (void)!::fchown(fd, uid_t(-1), targetInfo.st_gid);
    (void)::fchmod(fd, targetInfo.st_mode & 07777);
  }
  m_fd = fd;
  m_isOpen = true;
  m_path = path;
  m_tempPath = temp;
  m_targetPath = target;
  return true;
}

void CMirrorFile::DiscardTemp() noexcept {
  if (m_tempPath.empty())
    return;
  CloseDescriptor();
  ::unlink(m_tempPath.c_str());
  m_tempPath.clear();
  m_targetPath.clear();
}

void CMirrorFile::Close() {
  if (m_tempPath.empty()) {
    CFile::Close();
    return;
  }
  int err = 0;
  if (::fsync(m_fd) != 0)
    err = errno;
  // A second descriptor keeps the lock on the temporary file until it has
  // its final name, so that no other save takes it for a stale one.
  const int lockFd = ::dup(m_fd);
  if (::close(m_fd) != 0 && err == 0 && errno != EINTR)
    err = errno;
  m_fd = -1;
  // The target may have become something other than a file meanwhile.
  const bool replaceable = err != 0 || IsRegularOrMissing(m_targetPath);
  if (err == 0 && replaceable && ::rename(m_tempPath.c_str(), m_targetPath.c_str()) != 0)
    err = errno;
  if (lockFd >= 0)
    ::close(lockFd);
  if (!replaceable) {
    DiscardTemp();
    throw CFileException(CFileException::notRegularFile, m_path, 0);
  }
  if (err != 0) {
    DiscardTemp();
    ThrowError(err);
  }
  SyncFolder(FolderOf(m_targetPath));
  RemoveStaleTemps(FolderOf(m_targetPath), NameOf(m_targetPath), m_saveStart);
  m_tempPath.clear();
  m_targetPath.clear();
  m_isOpen = false;
}

void CMirrorFile::Abort() {
  if (m_tempPath.empty()) {
    CFile::Abort();
    return;
  }
  DiscardTemp();
}
