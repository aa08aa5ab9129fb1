//===- ScriptSourceBuilder.cpp - Script files into a module, kind-checked -===//

#include "scripting/ScriptSourceBuilder.h"

#include "platform/File.h"

#include <filesystem>
#include <string_view>

using namespace AngelScript;

namespace {

/// Reads all of the regular file \p path into \p code. A file larger than
/// a script file may be is not read: \p size receives its size.
bool ReadScriptSource(const std::string &path, std::string &code, CFileException &error,
                      uint64_t &size) {
  CFile file;
  if (!file.Open(path, CFile::modeRead, &error))
    return false;
  try {
    // The size is stored before the limit is tested, so the caller can tell a file that is too
    // large from one that failed to open, where the size stays as it was passed in.
    size = file.GetLength();
    if (size > CScriptSourceBuilder::kMaxScriptFileSize)
      return false;
    std::string text(size_t(size), '\0');
    // A read may return fewer bytes than the length promised; the text shrinks to what was read.
    // The caller's string changes only on success.
    text.resize(file.Read(text.data(), text.size()));
    code = std::move(text);
  } catch (const CFileException &failure) {
    error = failure;
    return false;
  }
  return true;
}

} // namespace

std::string ScriptSectionPath(const std::string &path) {
  std::string full = path;
  // A leading slash or backslash, or a colon anywhere (a drive), marks a path as absolute.
  if (!full.starts_with('/') && !full.starts_with('\\') && full.find(':') == std::string::npos) {
    std::error_code noFolder;
    full = std::filesystem::current_path(noFolder).string() + "/" + full;
  }
  for (char &c : full)
    if (c == '\\')
      c = '/';
  for (size_t at; (at = full.find("/./")) != std::string::npos;)
    full.erase(at + 1, 2);
  // Each step removes a folder together with the ".." after it: in "/a/b/../c" the match is at 4
  // and the parent slash at 2, so 5 characters go and "/a/c" is left. A path that starts with
  // "/../" has no parent and keeps it; the test for 0 also stops at - 1 from wrapping.
  for (size_t at; (at = full.find("/../")) != std::string::npos;) {
    const size_t parent = at == 0 ? std::string::npos : full.rfind('/', at - 1);
    if (parent == std::string::npos)
      break;
    full.erase(parent, at + 3 - parent);
  }
  return full;
}

CScriptSourceBuilder::CScriptSourceBuilder() { SetIncludeCallback(&OnInclude, this); }

int CScriptSourceBuilder::AddScriptFile(const std::string &path) {
  const std::string section = ScriptSectionPath(path);
  // The name is recorded before the file is read, so files that include each other end here with 0
  // instead of recursing for ever. This relies on the path being normalised first, as two
  // spellings would count as two files.
  if (!IncludeIfNotAlreadyIncluded(section.c_str()))
    return 0;
  std::string code;
  CFileException error(CFileException::none, section);
  uint64_t size = 0;
  if (!ReadScriptSource(section, code, error, size)) {
    if (size > kMaxScriptFileSize)
      ReportError(section, std::string(), 0,
                  "Script file '" + section + "' is too large: " + std::to_string(size) +
                      " bytes, a script file has at most " + std::to_string(kMaxScriptFileSize));
    else
      ReportError(section, std::string(), 0,
                  "Failed to open script file '" + section + "': " + error.GetReason());
    return -1;
  }
  // Must come before the section is processed, since the compiler can't take an overlong name.
  if (!CheckTypeNames(section, code))
    return -1;
  m_sourceBytes += code.size();
  // Processing calls OnInclude for the includes it finds, which comes back to AddScriptFile.
  const int result = ProcessScriptSection(code.c_str(), unsigned(code.size()), section.c_str(), 0);
  return result < 0 ? result : 1;
}

int CScriptSourceBuilder::OnInclude(const char *include, const char *from, CScriptBuilder *,
                                    void *self) {
  // As the library resolves an include: against the including file's folder.
  std::string path = include;
  // "lib/a.as" included from "/s/main.as" becomes "/s/lib/a.as"; absolute paths pass unchanged.
  if (!path.starts_with('/') && !path.starts_with('\\') && path.find(':') == std::string::npos) {
    const std::string_view including(from ? from : "");
    const size_t slash = including.find_last_of("/\\");
    if (slash != std::string_view::npos)
      path = std::string(including.substr(0, slash + 1)) + path;
  }
  return static_cast<CScriptSourceBuilder *>(self)->AddScriptFile(path);
}

void CScriptSourceBuilder::ReportError(const std::string &section, const std::string &code,
                                       size_t offset, const std::string &text) {
  int row = 0;
  int column = 0;
  if (!code.empty()) {
    row = 1;
    column = 1;
    // Columns count bytes from 1: offset 4 in "ab\ncd" is row 2, column 2. Without code the
    // position stays 0, 0.
    for (size_t i = 0; i < offset && i < code.size(); ++i) {
      if (code[i] == '\n') {
        ++row;
        column = 1;
      } else {
        ++column;
      }
    }
  }
  GetEngine()->WriteMessage(section.c_str(), row, column, asMSGTYPE_ERROR, text.c_str());
}

// Walks the code with the library's own tokenizer, so the word "class" inside a comment or string
// doesn't count.
bool CScriptSourceBuilder::CheckTypeNames(const std::string &section, const std::string &code) {
  asIScriptEngine *scriptEngine = GetEngine();
  bool afterTypeKeyword = false;
  for (size_t at = 0; at < code.size();) {
    asUINT length = 0;
    const asETokenClass token = scriptEngine->ParseToken(code.c_str() + at, code.size() - at, &length);
    // A token without length would never advance the loop.
    if (length == 0)
      break;
    const std::string_view text(code.data() + at, length);
    // Skipped without touching the flag, so a name is still checked when a comment stands between
    // it and its keyword.
    if (token == asTC_WHITESPACE || token == asTC_COMMENT) {
      at += length;
      continue;
    }
    // 99 characters pass, 100 are refused.
    if (afterTypeKeyword && token == asTC_IDENTIFIER && length >= kMaxTypeNameLength) {
      ReportError(section, code, at,
                  "The type name '" + std::string(text.substr(0, 20)) + "...' has " +
                      std::to_string(length) + " characters: a class or enum name has at most " +
                      std::to_string(kMaxTypeNameLength - 1) + " characters");
      return false;
    }
    afterTypeKeyword = token == asTC_KEYWORD && (text == "class" || text == "enum");
    at += length;
  }
  return true;
}
