//===- RemoteScriptProcessor.cpp - Scripts run by request file ------------===//

#include "scripting/RemoteScriptProcessor.h"

#include "core/Utilities.h"
#include "platform/AppMessages.h"
#include "platform/TextFile.h"
#include "scripting/ScriptEngine.h"
#include "training/TeachRunState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

int64_t Now() { return int64_t(std::time(nullptr)); }

/// \p folder + "/" + \p name.
std::string InFolder(const std::string &folder, const char *name) {
  return (fs::path(folder) / name).string();
}

/// Whether \p path is a symbolic link (not followed).
bool IsLink(const std::string &path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

/// \p path relative to \p base when it lies strictly inside it; nothing
/// otherwise. Both are lexically normal and absolute.
std::optional<fs::path> InsideOf(const fs::path &path, const fs::path &base) {
  const fs::path relative = path.lexically_relative(base);
  if (relative.empty() || relative == "." || *relative.begin() == "..")
    return std::nullopt;
  return relative;
}

/// The first non-empty line of a request (tabs removed, blanks trimmed), and
/// whether its line end has come. LF, CR LF and a lone CR (older Macintosh
/// programs) end a line; a UTF-8 byte-order mark before it, as editors of
/// other systems write, is no part of the name.
struct SRequestLine {
  std::string text; ///< "" when there is none yet
  bool complete = false;
};

SRequestLine FirstRequestLine(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark))
    text.remove_prefix(kUtf8ByteOrderMark.size());
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const bool complete = end != std::string_view::npos;
    std::string line(text.substr(0, end));
    TrimBlanks(line);
    if (!line.empty())
      return {std::move(line), complete};
    if (!complete)
      break;
    // The LF of a CR LF then ends an empty line, which is skipped.
    text.remove_prefix(end + 1);
  }
  return {};
}

/// Up to \p limit bytes of \p fd from its start.
std::string ReadAtMost(int fd, size_t limit) {
  std::string text;
  char buffer[4096];
  while (text.size() < limit) {
    const ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      break;
    text.append(buffer, size_t(count));
  }
  return text;
}

/// What a file of \p mode is, for a notice ("a FIFO").
const char *FileKind(mode_t mode) {
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  return "a special file";
}

/// Whether a path can hold \p length bytes (PATH_MAX counts the NUL).
bool FitsAPath(size_t length) { return length < size_t(PATH_MAX); }

/// \p text with every CR LF made a lone LF (the file writes LF as CR LF).
std::string WithoutCrBeforeLf(const std::string &text) {
  std::string lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n')
      lines += text[i];
  return lines;
}

/// Creates \p folder (and the folders above it) when it does not exist; the
/// new folders are not writable by others.
void CreateMissingFolder(const std::string &folder) {
  std::error_code error;
  if (folder.empty() || fs::exists(folder, error))
    return;
  if (!fs::create_directories(folder, error) || error)
    return;
  fs::permissions(folder, fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove, error);
}

} // namespace

std::string FormatScriptTime(int64_t seconds) {
  static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t time = std::time_t(seconds);
  std::tm local{};
  if (seconds < 0 || !::localtime_r(&time, &local) || local.tm_mon < 0 || local.tm_mon > 11)
    return std::string();
  char text[64];
  std::snprintf(text, sizeof text, "%02d %s %04d, %02d:%02d:%02d", local.tm_mday,
                kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec);
  return text;
}

CRemoteScriptProcessor::CRemoteScriptProcessor() : m_channel(&CMessageChannel::Default()) {}

CRemoteScriptProcessor::~CRemoteScriptProcessor() { StopPolling(); }

void CRemoteScriptProcessor::SetSettings(std::function<bool()> enabled,
                                         std::function<std::string()> folder) {
  m_enabled = std::move(enabled);
  m_folder = std::move(folder);
}

void CRemoteScriptProcessor::SetChannel(CMessageChannel *channel) {
  m_channel.store(channel ? channel : &CMessageChannel::Default());
}

std::string CRemoteScriptProcessor::GetFolder() const { return m_folder ? m_folder() : std::string(); }

std::string CRemoteScriptProcessor::CheckFolder(const std::string &folder) {
  if (folder.empty())
    return "No remote scripting folder is set.";
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return "The remote scripting folder \"" + folder + "\" does not exist.";
  if (info.st_uid != ::geteuid())
    return "The remote scripting folder \"" + folder + "\" does not belong to you.";
  if (info.st_mode & S_IWOTH)
    return "The remote scripting folder \"" + folder + "\" can be written by other users.";
  return std::string();
}

//===----------------------------------------------------------------------===//
// The polling thread
//===----------------------------------------------------------------------===//

bool CRemoteScriptProcessor::Start(std::string *refusal) {
  const std::string reason = CheckFolder(GetFolder());
  if (!reason.empty()) {
    if (refusal)
      *refusal = reason;
    return false;
  }
  if (!IsIdle())
    return false;
  // Polling anew: whatever keeps requests back is told again.
  m_untakenTold.clear();
  m_lastStamp = {};
  m_settling = false;
  m_waitTime.store(0); // DoWork does its own waiting
  return CWorkerThread::Start();
}

void CRemoteScriptProcessor::StopPolling() { Stop(); }

bool CRemoteScriptProcessor::DoWork() {
  if (m_stopRequest.load())
    return false;
  if (m_runPending.load() || !g_scriptIdle.load()) {
    // A run goes on: its end (FinishRun) or a stop wakes the thread.
    m_wakeEvent.Wait(INFINITE);
    return true;
  }
  if (!m_enabled || !m_enabled() || !ReadRequestFile()) {
    m_wakeEvent.Wait(m_settling ? kSettleMs : kPollMs);
    return true;
  }
  DeleteResultFile();
  StampStart();
  // The run is pending from here on, so that a second request cannot take
  // the place of this one before it has run.
  m_runPending.store(true);
  if (!m_channel.load()->Post(WM_APP_RUN_QUEUED_SCRIPT))
    m_runPending.store(false);
  return true;
}

bool CRemoteScriptProcessor::ReadRequestFile() {
  m_settling = false;
  const std::string folder = GetFolder();
  std::string refusal = CheckFolder(folder);
  if (!refusal.empty()) {
    m_lastStamp = {};
    refusal[0] = char(std::tolower(static_cast<unsigned char>(refusal[0])));
    TellUntaken("Remote script requests are not taken: " + refusal);
    return false;
  }
  std::string untaken;
  const bool taken = TakeRequest(folder, untaken);
  TellUntaken(untaken.empty() ? untaken : "Remote script requests are not taken: " + untaken);
  return taken;
}

bool CRemoteScriptProcessor::TakeRequest(const std::string &folder, std::string &untaken) {
  const std::string requestPath = InFolder(folder, kRequestFileName);
  std::lock_guard<std::mutex> guard(m_lock);
  const int fd = ::open(requestPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    m_lastStamp = {};
    if (error == ELOOP && IsLink(requestPath) && ::unlink(requestPath.c_str()) == 0)
      WriteRefusal(folder, "Request refused: the request file \"" + requestPath +
                               "\" is a link; links are not followed.");
    else if (error != ENOENT)
      untaken = "the request file \"" + requestPath + "\" cannot be read (" +
                std::strerror(error) + ").";
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    m_lastStamp = {};
    untaken = "the request file \"" + requestPath + "\" is " + FileKind(info.st_mode) +
              ", not a regular file.";
    return false;
  }
  const std::string text = ReadAtMost(fd, kMaxRequestBytes);
  // The file as it was once read: a writer still at work changes it.
  const bool stamped = ::fstat(fd, &info) == 0;
  ::close(fd);
  const SRequestStamp stamp{info.st_dev, info.st_ino, info.st_size,
                            int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
  const bool unchanged = stamped && stamp == m_lastStamp;
  m_unchangedLooks = unchanged ? m_unchangedLooks + 1 : 0;
  m_lastStamp = stamped ? stamp : SRequestStamp{};
  // Whether the request file is still the file read (not a new request).
  auto stillTheFileRead = [&] {
    struct stat named {};
    return ::lstat(requestPath.c_str(), &named) == 0 && named.st_dev == stamp.device &&
           named.st_ino == stamp.inode;
  };

  const SRequestLine line = FirstRequestLine(text);
  if (!FitsAPath(line.text.size())) {
    // No script has such a name, whatever follows: it is not kept anywhere.
    if (stillTheFileRead() && ::unlink(requestPath.c_str()) == 0) {
      m_lastStamp = {};
      WriteRefusal(folder, "Request refused: the first line of the request file is longer than a "
                           "path can be (" + std::to_string(PATH_MAX - 1) + " bytes).");
    }
    return false;
  }
  if (line.text.empty())
    return false; // stays in place and is read again
  if (!line.complete && m_unchangedLooks < kQuietLooksWithoutLineEnd)
    return false; // a writer may be in the middle of the name
  if (!unchanged) {
    m_settling = true; // looked at again shortly
    return false;
  }
  if (!stillTheFileRead() || ::unlink(requestPath.c_str()) != 0)
    return false; // taken again later
  m_lastStamp = {};
  std::string reason;
  std::optional<std::string> script = ResolvePath(folder, line.text, reason);
  if (!script) {
    WriteRefusal(folder, reason);
    return false;
  }
  m_scriptPath = *script;
  return true;
}

void CRemoteScriptProcessor::TellUntaken(const std::string &reason) {
  if (reason == m_untakenTold)
    return;
  m_untakenTold = reason;
  m_channel.load()->Post(WM_APP_REMOTE_REQUEST_NOTICE, 0, 0,
                         std::make_unique<TMessageValue<std::string>>(reason));
}

std::optional<std::string> CRemoteScriptProcessor::ResolvePath(const std::string &folder,
                                                               const std::string &line,
                                                               std::string &reason) {
  std::error_code error;
  const fs::path given = fs::absolute(folder, error).lexically_normal();
  const fs::path base = fs::canonical(folder, error);
  if (error) {
    reason = "Request refused: the remote scripting folder \"" + folder + "\" does not exist.";
    return std::nullopt;
  }
  const fs::path requested(line);
  std::optional<fs::path> relative;
  if (requested.is_absolute()) {
    const fs::path path = requested.lexically_normal();
    relative = InsideOf(path, base);
    if (!relative)
      relative = InsideOf(path, given);
  } else {
    relative = InsideOf((base / requested).lexically_normal(), base);
  }
  if (!relative) {
    reason = "Request refused: the script \"" + line +
             "\" lies outside the remote scripting folder \"" + folder + "\".";
    return std::nullopt;
  }
  if (!FitsAPath((base / *relative).native().size())) {
    reason = "Request refused: the script's path is longer than a path can be (" +
             std::to_string(PATH_MAX - 1) + " bytes).";
    return std::nullopt;
  }
  // No link inside the folder is followed on the way to the script. A part
  // that does not exist ends the walk: the build then reports the file.
  fs::path walk = base;
  for (const fs::path &part : *relative) {
    walk /= part;
    struct stat info {};
    if (::lstat(walk.c_str(), &info) != 0)
      break;
    if (S_ISLNK(info.st_mode)) {
      reason = "Request refused: the script \"" + line + "\" is reached through the link \"" +
               walk.string() + "\"; links are not followed.";
      return std::nullopt;
    }
  }
  return (base / *relative).string();
}

//===----------------------------------------------------------------------===//
// Runs and the result file
//===----------------------------------------------------------------------===//

std::string CRemoteScriptProcessor::GetScriptPath() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_scriptPath;
}

void CRemoteScriptProcessor::SetScriptPath(const std::string &path) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_scriptPath = path;
}

bool CRemoteScriptProcessor::QueueScript(const std::string &path) {
  SetScriptPath(path);
  m_runPending.store(true);
  DeleteResultFile();
  StampStart();
  if (m_channel.load()->Post(WM_APP_RUN_QUEUED_SCRIPT))
    return true;
  m_runPending.store(false);
  return false;
}

void CRemoteScriptProcessor::StampStart() { m_startTime.store(Now()); }

bool CRemoteScriptProcessor::FinishRun(const CScriptEngine &engine) {
  m_endTime.store(Now());
  // Without a script folder no result file is kept.
  const std::string folder = GetFolder();
  const bool written = folder.empty() || WriteResultFile(engine);
  if (!written)
    std::cerr << "Unable to write the script result file \"" << InFolder(folder, kResultFileName)
              << "\"!\n";
  m_runPending.store(false);
  Wake();
  return written;
}

void CRemoteScriptProcessor::DeleteResultFile() {
  const std::string folder = GetFolder();
  if (folder.empty())
    return;
  std::lock_guard<std::mutex> guard(m_lock);
  ::unlink(InFolder(folder, kResultFileName).c_str());
}

std::string CRemoteScriptProcessor::ResultHeader(bool ok) const {
  return std::string(ok ? "OK" : "Error") + "\n\nStart:\t" + FormatScriptTime(m_startTime.load()) +
         "\nEnd:\t" + FormatScriptTime(m_endTime.load()) + "\n";
}

std::string CRemoteScriptProcessor::ResultText(const CScriptEngine &engine) const {
  const int result = engine.GetRunResult();
  std::string text = ResultHeader(result == SR_OK || result == SR_USER_ABORT);
  if (result != SR_OK) {
    text += "\n" + engine.GetResultText();
    if (result == SR_BUILD_FAILED)
      text += "\n" + engine.GetMessageText();
  } else if (engine.GetWarningCount() > 0) {
    text += "\n" + engine.GetMessageText();
  }
  return text + NotesText();
}

void CRemoteScriptProcessor::AddNote(const std::string &line) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_notes.push_back(line);
}

std::vector<std::string> CRemoteScriptProcessor::GetNotes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_notes;
}

std::string CRemoteScriptProcessor::NotesText() const {
  std::string text;
  for (const std::string &note : GetNotes())
    text += (text.empty() ? "\n" : "") + note + "\n";
  return text;
}

bool CRemoteScriptProcessor::WriteResultFile(const CScriptEngine &engine) {
  const std::string folder = GetFolder();
  CreateMissingFolder(folder);
  if (!CheckFolder(folder).empty())
    return false;
  const std::string text = ResultText(engine);
  std::lock_guard<std::mutex> guard(m_lock);
  if (!WriteResult(folder, text))
    return false;
  m_notes.clear();
  return true;
}

void CRemoteScriptProcessor::WriteError(const std::string &reason) {
  m_endTime.store(Now());
  const std::string folder = GetFolder();
  CreateMissingFolder(folder);
  const std::string text = ResultHeader(false) + "\n" + reason + "\n" + NotesText();
  if (CheckFolder(folder).empty()) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (WriteResult(folder, text))
      m_notes.clear();
  }
  m_runPending.store(false);
  Wake();
}

void CRemoteScriptProcessor::WriteRefusal(const std::string &folder, const std::string &reason) {
  const int64_t now = Now();
  m_startTime.store(now);
  m_endTime.store(now);
  WriteResult(folder, ResultHeader(false) + "\n" + reason + "\n");
}

bool CRemoteScriptProcessor::WriteResult(const std::string &folder, const std::string &text) {
  const std::string path = InFolder(folder, kResultFileName);
  // The result file is replaced, never written through a link.
  if (IsLink(path))
    ::unlink(path.c_str());
  CTextFile file;
  if (!file.Open(path, CFile::modeCreate | CFile::modeWrite))
    return false;
  try {
    // A text that brings its own CR LF gets one line end there, not CR CR LF.
    file.WriteString(WithoutCrBeforeLf(text));
    file.Close();
  } catch (const CFileException &) {
    file.Abort();
    return false;
  }
  return true;
}

CRemoteScriptProcessor &GetRemoteScriptProcessor() {
  static CRemoteScriptProcessor processor;
  return processor;
}
