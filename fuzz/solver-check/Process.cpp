//===- Process.cpp - Running a program with a time limit ------------------===//
#include "Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace solvercheck {

ProcessResult runProcess(const std::vector<std::string> &argv,
                         const std::string &workDir, double timeoutSeconds,
                         unsigned memoryLimitMB) {
  ProcessResult result;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    result.startFailed = true;
    return result;
  }
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed, and under a sanitizer an
  // allocation there can need a fresh mapping, which the address-space limit
  // set just before exec would refuse.
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = rlim_t(memoryLimitMB) << 20;
  const char *dir = workDir.empty() ? nullptr : workDir.c_str();

  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
      close(fd);
    result.startFailed = true;
    return result;
  }
  if (pid == 0) {
    // A group of its own, so that a timeout kills whatever it started too.
    setpgid(0, 0);
    dup2(outPipe[1], STDOUT_FILENO);
    dup2(errPipe[1], STDERR_FILENO);
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0)
      dup2(devNull, STDIN_FILENO);
    if (dir && chdir(dir) != 0)
      _exit(126);
    if (memoryLimitMB)
      setrlimit(RLIMIT_AS, &limit);
    execvp(args[0], args.data());
    _exit(127);
  }
  setpgid(pid, pid);
  close(outPipe[1]);
  close(errPipe[1]);

  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(long(timeoutSeconds * 1000));
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string *sinks[2] = {&result.out, &result.err};
  int openStreams = 2;
  char buffer[65536];
  while (openStreams > 0) {
    long remaining = std::chrono::duration_cast<std::chrono::milliseconds>(
                         deadline - std::chrono::steady_clock::now())
                         .count();
    if (remaining <= 0 && !result.timedOut) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
    }
    int ready = poll(fds, 2, result.timedOut ? 1000 : int(std::max(remaining, 1L)));
    if (ready < 0 && errno != EINTR)
      break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --openStreams;
      }
    }
  }
  for (pollfd &f : fds)
    if (f.fd >= 0)
      close(f.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
    result.startFailed = result.exitCode == 127 && result.out.empty() &&
                         result.err.empty();
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

} // namespace solvercheck
