//===- SolverProcess.cpp - A solver as a child process behind pipes -------===//
#include "zorv/Solve/SolverProcess.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace zorv::smt {

namespace {

// Every running child, so that an interrupt can kill them all from a
// signal handler: fixed slots of atomics, no allocation.
constexpr size_t maxChildren = 1024;
std::atomic<pid_t> liveChildren[maxChildren];
std::atomic<bool> interruptFlag{false};

void registerChild(pid_t pid) {
  for (auto &slot : liveChildren) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, pid))
      return;
  }
}

void unregisterChild(pid_t pid) {
  for (auto &slot : liveChildren) {
    pid_t expected = pid;
    if (slot.compare_exchange_strong(expected, 0))
      return;
  }
}

/// How long a pump waits before it looks again at a stream that the
/// solver is still reading: it reads 1 MiB in about 25 ms.
constexpr long streamRefillMilliseconds = 2;

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

void closeFd(int &fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

/// Keeps the last `limit` bytes of a solver's error stream.
void keepTail(std::string &text, const char *data, size_t size,
              size_t limit = 8192) {
  text.append(data, size);
  if (text.size() > limit)
    text.erase(0, text.size() - limit);
}

} // namespace

std::unique_ptr<SolverProcess>
SolverProcess::start(const std::vector<std::string> &argv, std::string &error,
                     bool &notFound) {
  notFound = false;
  if (argv.empty() || argv[0].empty()) {
    error = "empty solver command";
    return nullptr;
  }
  // The input is a socket, written with MSG_NOSIGNAL: a solver that dies
  // while we write must not kill this process with SIGPIPE.
  int in[2], out[2], err[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) {
    error = std::string("cannot create a socket: ") + std::strerror(errno);
    return nullptr;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    close(in[0]), close(in[1]);
    return nullptr;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    error = std::string("cannot create a pipe: ") + std::strerror(errno);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return nullptr;
  }
  shutdown(in[1], SHUT_RD);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A group of its own: the terminal's Ctrl-C does not reach it directly
  // (we stop it), and killing the group stops whatever it started.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGHUP, SIGQUIT})
    sigaddset(&defaults, s);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP |
                                            POSIX_SPAWN_SETSIGDEF |
                                            POSIX_SPAWN_SETSIGMASK);
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(),
                        environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(in[1]), close(out[0]), close(err[0]);
    notFound = rc == ENOENT;
    error = "cannot start '" + argv[0] + "': " + std::strerror(rc);
    return nullptr;
  }
  registerChild(pid);
  std::unique_ptr<SolverProcess> process(new SolverProcess());
  process->pid = pid;
  process->input.fd = in[1];
  process->outFd = out[0];
  process->errFd = err[0];
  for (int fd : {in[1], out[0], err[0]})
    setNonBlocking(fd);
  return process;
}

SolverProcess::~SolverProcess() { kill(); }

void SolverProcess::Outlet::append(std::string_view more) {
  if (written == text.size()) {
    text.clear();
    written = 0;
  } else if (written > (size_t(1) << 20) && written > text.size() / 2) {
    text.erase(0, written);
    written = 0;
  }
  text.append(more);
}

void SolverProcess::Outlet::close() {
  closeFd(fd);
  text.clear();
  written = 0;
  closeWhenWritten = false;
}

void SolverProcess::queue(std::string_view text) { input.append(text); }

void SolverProcess::attachStream(int fd) {
  stream.close();
  setNonBlocking(fd);
  stream.fd = fd;
  int capacity = fcntl(fd, F_GETPIPE_SZ);
  streamCapacity = capacity > 0 ? size_t(capacity) : 0;
}

void SolverProcess::queueStream(std::string_view text) {
  if (stream.fd >= 0)
    stream.append(text);
}

void SolverProcess::dropStream() { stream.close(); }

bool SolverProcess::writeSome(Outlet &outlet) {
  bool socket = &outlet == &input;
  while (outlet.written < outlet.text.size()) {
    const char *data = outlet.text.data() + outlet.written;
    size_t size = outlet.text.size() - outlet.written;
    ssize_t n = socket ? send(outlet.fd, data, size, MSG_NOSIGNAL)
                       : write(outlet.fd, data, size);
    if (n > 0) {
      outlet.written += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return true;
    if (socket)
      broken = true;
    outlet.close();
    return false;
  }
  if (outlet.closeWhenWritten)
    outlet.close();
  return true;
}

bool SolverProcess::readSome(int fd) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (fd == outFd)
        reader.append(buffer, size_t(n));
      else
        keepTail(errors, buffer, size_t(n));
      if (size_t(n) < sizeof buffer)
        return true;
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return true;
    // End of the stream (or an error, which ends it as well). A last
    // answer without a line feed after it is complete now.
    if (fd == outFd) {
      reader.append("\n", 1);
      closeFd(outFd);
    } else {
      closeFd(errFd);
    }
    return false;
  }
}

void SolverProcess::reap(bool block) {
  if (reaped || pid < 0)
    return;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0)
    return;
  reaped = true;
  unregisterChild(pid);
  if (r < 0)
    return;
  if (WIFEXITED(status))
    exitStatus = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    termSignal = WTERMSIG(status);
}

void SolverProcess::kill() {
  signalKill();
  if (pid >= 0 && !reaped)
    reap(true);
}

void SolverProcess::signalKill() {
  input.close();
  stream.close();
  closeFd(outFd);
  closeFd(errFd);
  if (pid < 0 || reaped)
    return;
  reap(false);
  if (!reaped) {
    killedByUs = true;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
}

SolverPool::~SolverPool() {
  // Every process is signalled before the first wait, so that they all
  // exit at once.
  for (auto &[argv, process] : ahead)
    process->signalKill();
  ahead.clear();
  retired.clear();
}

bool SolverPool::startAhead(const std::vector<std::string> &argv) {
  std::string error;
  bool notFound = false;
  std::unique_ptr<SolverProcess> process =
      SolverProcess::start(argv, error, notFound);
  if (!process)
    return false;
  ahead.emplace_back(argv, std::move(process));
  return true;
}

std::unique_ptr<SolverProcess>
SolverPool::take(const std::vector<std::string> &argv) {
  for (auto it = ahead.begin(); it != ahead.end(); ++it)
    if (it->first == argv) {
      std::unique_ptr<SolverProcess> process = std::move(it->second);
      ahead.erase(it);
      return process;
    }
  return nullptr;
}

void SolverPool::retire(std::unique_ptr<SolverProcess> process) {
  if (!process)
    return;
  process->signalKill();
  retired.push_back(std::move(process));
}

std::string SolverProcess::finish(std::chrono::milliseconds grace) {
  // Collect the rest of its error stream: it often says why it ended.
  auto deadline = Clock::now() + grace;
  while (errFd >= 0 && Clock::now() < deadline) {
    pollfd p{errFd, POLLIN, 0};
    if (poll(&p, 1, 50) > 0 && !readSome(errFd))
      break;
  }
  while (!reaped && Clock::now() < deadline) {
    reap(false);
    if (!reaped)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill();
  if (termSignal) {
    const char *name = strsignal(termSignal);
    return "ended by signal " + std::to_string(termSignal) +
           (name ? std::string(" (") + name + ")" : std::string());
  }
  return "exited with status " + std::to_string(exitStatus);
}

PumpResult pumpProcesses(const std::vector<SolverProcess *> &processes,
                         std::optional<Clock::time_point> deadline,
                         const std::function<bool()> &ready) {
  std::vector<pollfd> fds;
  std::vector<std::pair<SolverProcess *, int>> owners;
  // A deadline that has passed still gets one round without waiting, so
  // that a caller can move the pipes along without blocking.
  for (bool first = true;; first = false) {
    if (ready())
      return PumpResult::Ready;
    if (interruptFlag.load())
      return PumpResult::Interrupted;
    auto now = Clock::now();
    if (!first && deadline && now >= *deadline)
      return PumpResult::Deadline;
    fds.clear();
    owners.clear();
    bool refillLater = false;
    for (SolverProcess *p : processes) {
      for (SolverProcess::Outlet *outlet : {&p->input, &p->stream}) {
        if (outlet->fd >= 0 && !outlet->pending() && outlet->closeWhenWritten)
          outlet->close();
        if (outlet->fd < 0 || !outlet->pending())
          continue;
        // A stream is topped up once the solver has read half of it, not
        // after every read: a reader that empties a full pipe must wake
        // the writer each time, which costs it more than a file would.
        int unread = 0;
        if (outlet == &p->stream && p->streamCapacity > 0 &&
            ioctl(outlet->fd, FIONREAD, &unread) == 0 &&
            size_t(unread) > p->streamCapacity / 2) {
          refillLater = true;
          continue;
        }
        fds.push_back({outlet->fd, POLLOUT, 0});
        owners.emplace_back(p, outlet->fd);
      }
      for (int fd : {p->outFd, p->errFd})
        if (fd >= 0) {
          fds.push_back({fd, POLLIN, 0});
          owners.emplace_back(p, fd);
        }
    }
    if (fds.empty() && !refillLater)
      return ready() ? PumpResult::Ready : PumpResult::Deadline;
    // Short slices, so that an interrupt raised on another thread is seen.
    long wait = refillLater ? streamRefillMilliseconds : 200;
    // The time left is rounded up, so that a wait does not end just before
    // its deadline; none is left once the deadline has passed.
    if (deadline)
      wait = *deadline <= now
                 ? 0
                 : std::min<long>(
                       wait, std::chrono::ceil<std::chrono::milliseconds>(
                                 *deadline - now)
                                 .count());
    int n = poll(fds.data(), fds.size(), int(wait));
    if (n < 0 && errno != EINTR)
      return PumpResult::Deadline;
    for (size_t i = 0; n > 0 && i < fds.size(); ++i) {
      if (!fds[i].revents)
        continue;
      auto [p, fd] = owners[i];
      if (fds[i].events & POLLOUT) {
        if (fd == p->input.fd)
          p->writeSome(p->input);
        else if (fd == p->stream.fd)
          p->writeSome(p->stream);
      } else if (fd == p->outFd || fd == p->errFd) {
        p->readSome(fd);
      }
    }
  }
}

void interruptSolverProcesses() {
  interruptFlag.store(true);
  for (auto &slot : liveChildren) {
    pid_t pid = slot.load();
    if (pid > 0) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
  }
}

void clearSolverInterrupt() { interruptFlag.store(false); }

bool solverInterruptRequested() { return interruptFlag.load(); }

} // namespace zorv::smt
