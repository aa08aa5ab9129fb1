//===- TwoUsersTest.cpp - Two program instances over WebLink --------------===//
//
// Two kelvanor_user processes, offscreen and on loopback: one makes a neuron
// public and activates WebLink, the other lists it in the External Neurons
// Manager, invokes it and thinks; its external neuron follows the published
// value step by step.
//
//===----------------------------------------------------------------------===//

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

/// One kelvanor_user process, ended by its process id.
class CUserProcess {
public:
  CUserProcess() {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The user's own settings stay untouched: the profile goes to a
    // folder of the test.
    char folder[] = "/tmp/kv_users_XXXXXX";
    if (::mkdtemp(folder))
      m_folder = folder;
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
          entry.rfind("XDG_DATA_HOME=", 0) != 0)
        env.push_back(entry);
    }
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_CONFIG_HOME=" + m_folder + "/config");
    env.push_back("XDG_DATA_HOME=" + m_folder + "/data");
    std::vector<char *> envp;
    for (std::string &e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KV_KELVANOR_USER;
    char *argv[] = {program.data(), nullptr};
    if (posix_spawn(&m_pid, KV_KELVANOR_USER, &actions, nullptr, argv, envp.data()) != 0)
      m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
  }
  ~CUserProcess() {
    // The end of its input ends the user, which then removes its own
    // folder; one that does not end within the time-out is stopped.
    if (m_in >= 0)
      ::close(m_in);
    if (m_pid > 0) {
      if (!WaitForEndOfOutput(std::chrono::seconds(20)))
        ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
      ::close(m_out);
    if (!m_folder.empty())
      std::filesystem::remove_all(m_folder);
  }
  /// The next line of output, waited for at most \p timeoutMs ("" then).
  std::string ReadLine(int timeoutMs = 8000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string line;
    while (std::chrono::steady_clock::now() < end) {
      pollfd fd{m_out, POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0)
        continue;
      char c = 0;
      if (::read(m_out, &c, 1) != 1)
        return line;
      if (c == '\n')
        return line;
      line += c;
    }
    return line;
  }
  /// Reads and drops the output until the process closes it, at most
  /// \p limit. \returns whether it closed.
  bool WaitForEndOfOutput(std::chrono::seconds limit) {
    if (m_out < 0)
      return false;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      pollfd fd{m_out, POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0)
        continue;
      char buffer[256];
      if (::read(m_out, buffer, sizeof buffer) <= 0)
        return true;
    }
    return false;
  }
  /// Sends \p command and returns its answer.
  std::string Ask(const std::string &command) {
    const std::string text = command + "\n";
    if (::write(m_in, text.data(), text.size()) != ssize_t(text.size()))
      return {};
    return ReadLine();
  }

private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_folder;
};

double ValueOf(const std::string &answer) {
  return answer.rfind("ACT ", 0) == 0 ? std::strtod(answer.c_str() + 4, nullptr) : NAN;
}

TEST(TwoUsers, ExternNeuronFollowsThePublishedNeuron) {
  CUserProcess publisher;
  CUserProcess client;
  ASSERT_EQ(publisher.ReadLine(), "READY");
  ASSERT_EQ(client.ReadLine(), "READY");

  int port = 0;
  int id = 0;
  const std::string published = publisher.Ask("publish 0.25");
  ASSERT_EQ(std::sscanf(published.c_str(), "PORT %d ID %d", &port, &id), 2) << published;
  ASSERT_EQ(client.Ask("list " + std::to_string(port)), "ROWS 1");
  ASSERT_EQ(client.Ask("invoke"), "NEURONS 1");

  // Each value the publisher's user sets is the client's after a few steps
  // (one for the request, one for the answer to arrive).
  for (double value : {0.25, 0.5, -0.75, 0.125}) {
    SCOPED_TRACE(value);
    ASSERT_NEAR(ValueOf(publisher.Ask("set " + std::to_string(value))), value, 1e-9);
    double seen = NAN;
    for (int step = 0; step < 20 && !(std::fabs(seen - value) < 1.5e-4); ++step)
      seen = ValueOf(client.Ask("think"));
    EXPECT_NEAR(seen, value, 1.5e-4);
  }
}

} // namespace
