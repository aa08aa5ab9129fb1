//===- BigNetFile.h - A big dense net saved for the program's benches -*- C++ -*-===//
//
// The programs that drive the program's document on a big net (kv_app_live,
// kv_open_progress) open a dense three-layer net from a file: its layer
// sizes, scaled to a number of links, and the file, built and saved by a
// child process so that nothing of the building stays in the measuring one.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "bench/RunsNet.h"

#include "document/KelvanorDoc.h"
#include "lessons/LessonEditor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

/// The layer sizes of a dense net: every input to every hidden neuron,
/// every hidden neuron to every output.
struct SBigNetLayers {
  size_t inputs = 1000, hidden = 900, outputs = 111;
  size_t Links() const { return inputs * hidden + hidden * outputs; }
};

/// The 1000-900-111 proportions scaled to about \p links links.
inline SBigNetLayers BigNetLayersFor(size_t links) {
  const double scale = std::sqrt(double(links) / double(SBigNetLayers().Links()));
  SBigNetLayers layers;
  layers.inputs = std::max<size_t>(2, size_t(std::lround(1000 * scale)));
  layers.hidden = std::max<size_t>(2, size_t(std::lround(900 * scale)));
  layers.outputs = std::max<size_t>(2, size_t(std::lround(111 * scale)));
  return layers;
}

/// A document set-up whose teacher files lie in \p folder.
inline SDocumentSetup BenchDocumentSetup(const std::filesystem::path &folder) {
  SDocumentSetup setup;
  setup.teacherUserFile = (folder / "Teachers.kvt").string();
  setup.teacherFactoryFile = (folder / "Factory.kvt").string();
  return setup;
}

/// A folder of its own in the temporary folder (named after \p program and
/// the process), removed with everything in it at the end of its life.
class CBenchFolder {
public:
  explicit CBenchFolder(const char *program)
      : m_path(std::filesystem::temp_directory_path() /
               (std::string(program) + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(m_path);
  }
  ~CBenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  CBenchFolder(const CBenchFolder &) = delete;
  CBenchFolder &operator=(const CBenchFolder &) = delete;

  const std::filesystem::path &Path() const { return m_path; }

private:
  std::filesystem::path m_path;
};

/// Builds the net of \p layers and saves it to \p file, in a child process.
inline bool BuildBigNetFile(const SBigNetLayers &layers, const std::filesystem::path &folder,
                            const std::string &file) {
  const pid_t child = ::fork();
  if (child < 0)
    return false;
  if (child == 0) {
    CKelvanorDoc doc(BenchDocumentSetup(folder));
    CLesson &lesson = *doc.LessonEditor().GetCurrentLesson();
    BuildLayeredRunsNet(doc.Net(), layers.inputs, layers.hidden, layers.outputs, 1, lesson);
    ::_exit(doc.OnSaveDocument(file) ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The value of a --links=N argument, 0 without a valid one.
inline size_t LinksArgument(int argc, char **argv) {
  constexpr std::string_view prefix = "--links=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    size_t value = 0;
    if (arg.starts_with(prefix) &&
        std::from_chars(arg.data() + prefix.size(), arg.data() + arg.size(), value).ec ==
            std::errc())
      return value;
  }
  return 0;
}
