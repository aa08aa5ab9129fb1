//===- CodeGenTestSupport.h - Helpers of the code export tests ---*- C++ -*-===//
//
// A temporary folder, programs started with an argument vector (several at
// once), file reading, and the nets the code export tests share.
//
//===----------------------------------------------------------------------===//
#pragma once

#include "core/Constants.h"
#include "core/Link.h"
#include "core/Neuron.h"
#include "core/NeuronNet.h"
#include "support/FileBytes.h"
#include "support/NetBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace codegen_test {

/// A folder that exists for the object's life.
class CTempFolder {
public:
  CTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvcodegen-XXXXXX").string();
    m_path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~CTempFolder() {
    std::error_code ec;
    // KV_KEEP_CODEGEN_FILES keeps the files for a look at a failure.
    if (!m_path.empty() && !std::getenv("KV_KEEP_CODEGEN_FILES"))
      std::filesystem::remove_all(m_path, ec);
  }
  CTempFolder(const CTempFolder &) = delete;
  CTempFolder &operator=(const CTempFolder &) = delete;

  const std::string &Path() const { return m_path; }
  std::string operator/(const std::string &name) const { return m_path + "/" + name; }

private:
  std::string m_path;
};

/// A program to start: its argument vector and the files that take its
/// standard output and error.
struct SCommand {
  std::vector<std::string> args;
  std::string outFile;
  std::string errFile;
};

/// Starts \p command (posix_spawnp, no shell); -1 when it cannot be started.
inline pid_t Start(const SCommand &command) {
  std::vector<char *> argv;
  for (const std::string &arg : command.args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!command.outFile.empty())
    posix_spawn_file_actions_addopen(&actions, 1, command.outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!command.errFile.empty())
    posix_spawn_file_actions_addopen(&actions, 2, command.errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

/// The exit code of \p pid (-1 when it did not exit normally).
inline int Wait(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

/// Runs every command, at most \p parallel at a time, and returns their
/// exit codes (-1 when one could not be started or did not exit normally).
inline std::vector<int> RunAll(const std::vector<SCommand> &commands, size_t parallel = 4) {
  std::vector<int> codes(commands.size(), -1);
  std::vector<std::pair<pid_t, size_t>> running;
  for (size_t next = 0; next < commands.size() || !running.empty();) {
    if (next < commands.size() && running.size() < parallel) {
      running.emplace_back(Start(commands[next]), next);
      ++next;
      continue;
    }
    codes[running.front().second] = Wait(running.front().first);
    running.erase(running.begin());
  }
  return codes;
}

/// The lines of \p text split at CR LF; \p bareLineFeeds counts the line
/// feeds that have no CR before them.
inline std::vector<std::string> SplitCrLf(const std::string &text,
                                          size_t *bareLineFeeds = nullptr) {
  std::vector<std::string> lines;
  size_t bare = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n')
      continue;
    if (i == 0 || text[i - 1] != '\r') {
      ++bare;
      lines.push_back(text.substr(start, i - start));
    } else {
      lines.push_back(text.substr(start, i - 1 - start));
    }
    start = i + 1;
  }
  if (start < text.size())
    lines.push_back(text.substr(start));
  if (bareLineFeeds)
    *bareLineFeeds = bare;
  return lines;
}

/// The folder of the test runtime that runs exported nets.
inline std::string RuntimeFolder() { return KV_CODEGEN_RUNTIME_DIR; }

/// An input neuron that passes its value on unchanged: IDENTICAL, fire
/// thresholds at the lowest activation (so they never gate the output).
inline CNeuron *InputNeuron(CNetBuilder &builder, const std::string &name = std::string()) {
  CNeuron *neuron = builder.Neuron(NT_INPUT, name);
  neuron->m_actFunc = AF_IDENTICAL;
  neuron->m_actSustain = 1.0;
  neuron->m_fireThresLow = neuron->m_fireThresHi = CNeuronNet::kLowestActivation;
  return neuron;
}

/// A neuron of \p type with activation function \p actFunc whose fire
/// thresholds lie at the function's lowest activation.
inline CNeuron *PlainNeuron(CNetBuilder &builder, uint8_t type, uint8_t actFunc,
                            const std::string &name = std::string()) {
  CNeuron *neuron = builder.Neuron(type, name);
  neuron->m_actFunc = actFunc;
  double lowest = CNetAnalyser::LowestActivation(actFunc);
  neuron->m_fireThresLow = neuron->m_fireThresHi = lowest;
  return neuron;
}

/// The small net of the pinned text: 2 inputs, 3 hidden neurons and 1
/// output, fully connected, all LOGISTIC (steepness 3) with SUM input,
/// inputs with sustain 1, fire thresholds 0, lengths 1.
inline void BuildSmallNet(CNeuronNet &net) {
  CNetBuilder b(net);
  CNeuron *in[2] = {b.Neuron(NT_INPUT, "i1"), b.Neuron(NT_INPUT, "i2")};
  for (CNeuron *neuron : in)
    neuron->m_actSustain = 1.0;
  CNeuron *out = b.Neuron(NT_OUTPUT, "o");
  const double weights[3][2] = {{0.5, -0.25}, {1.0 / 3.0, 0.75}, {-1.5, 2.0}};
  const double outWeights[3] = {0.125, -0.625, 1.25};
  for (int h = 0; h < 3; ++h) {
    CNeuron *hidden = b.Neuron(NT_HIDDEN, "h" + std::to_string(h));
    hidden->m_actThres = 0.1 * (h + 1);
    b.Link(in[0], hidden, weights[h][0]);
    b.Link(in[1], hidden, weights[h][1]);
    b.Link(hidden, out, outWeights[h]);
  }
  out->m_actThres = -0.2;
  net.AnalyseStructure(nullptr, false);
}

/// A net whose two output neurons are linked: a loop-back within a layer.
inline void BuildLoopbackNet(CNeuronNet &net) {
  CNetBuilder b(net);
  CNeuron *in = InputNeuron(b);
  CNeuron *o1 = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
  CNeuron *o2 = PlainNeuron(b, NT_OUTPUT, AF_LOGISTIC);
  b.Link(in, o1);
  b.Link(in, o2);
  b.Link(o1, o2);
}

} // namespace codegen_test
