#pragma once
// Runs the `ringside` executable as a child process, the way a user or CI does.
//
//   ProgramRun r = RunRingside({.args = {"adlab", "--script", "examples/x.adlab"}});
//   EXPECT_EQ(r.status, 0) << r.err;
//   EXPECT_EQ(r.out, expected);
//
// The child starts in the source folder (so relative paths read as in the README), with this
// process's environment minus every RINGSIDE_* variable (a developer's own settings must not leak
// in), plus `env`. Its standard input is `input`, from a pipe that is closed afterwards, or, with
// `terminal`, from a pseudo-terminal (no echo) that stays open until the child ends. With
// `interrupt_when`, the child gets one SIGINT (a Ctrl-C) as soon as its standard output holds
// that text. A child that runs longer than `limit` is killed (status 137 then). With
// `fileSizeLimit` the child may write no file beyond that many bytes, and SIGXFSZ is ignored, so
// a write past it fails as it does on a full disk.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ringside::test_support {

struct ProgramLaunch {
  std::vector<std::string> args;
  std::string input;
  bool terminal = false;
  std::vector<std::string> env;  // "NAME=value"
  std::string interrupt_when;
  std::chrono::seconds limit{120};
  std::optional<rlim_t> fileSizeLimit;
};

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended the child
  std::string out;
  std::string err;
};

inline ProgramRun RunRingside(const ProgramLaunch& launch) {
  std::vector<std::string> args = {RINGSIDE_BINARY};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "RINGSIDE_", 9) != 0) env.emplace_back(*e);
  for (const std::string& extra : launch.env) {
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(extra);
  }

  int out[2], err[2], in[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int master = -1;
  if (launch.terminal) {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) throw std::runtime_error("no pty");
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) throw std::runtime_error("cannot open the pty");
    termios t{};
    ::tcgetattr(slave, &t);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(slave, TCSANOW, &t);
    in[0] = slave;
  } else if (::pipe2(in, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, RINGSIDE_SOURCE_DIR);
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn cannot set a limit: the child inherits this process's, set only around the spawn.
  struct sigaction ignore {
  }, oldAction{};
  rlimit oldLimit{};
  if (launch.fileSizeLimit) {
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &oldAction);
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    rlimit small = oldLimit;
    small.rlim_cur = *launch.fileSizeLimit;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  if (launch.fileSizeLimit) {
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::sigaction(SIGXFSZ, &oldAction, nullptr);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) throw std::runtime_error(std::string("cannot start ringside: ") + std::strerror(rc));

  const int writer = launch.terminal ? master : in[1];
  for (std::size_t done = 0; done < launch.input.size();) {
    const ssize_t n = ::write(writer, launch.input.data() + done, launch.input.size() - done);
    if (n <= 0) break;  // the child stopped reading
    done += static_cast<std::size_t>(n);
  }
  if (!launch.terminal) ::close(in[1]);

  ProgramRun run;
  const auto until = std::chrono::steady_clock::now() + launch.limit;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  bool killed = false, interrupted = false;
  while (open > 0) {
    if (!interrupted && !launch.interrupt_when.empty() && run.out.find(launch.interrupt_when) != std::string::npos) {
      ::kill(pid, SIGINT);
      interrupted = true;
    }
    if (!killed && std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      killed = true;
    }
    if (::poll(fds, 2, 100) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (master >= 0) ::close(master);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace ringside::test_support
