//===- Measure.cpp - Clocks, memory high-water marks and child processes --===//
#include "Measure.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zorv::bench;

// Supplies the clocks, memory readings, child processes and file helpers that the benchmark cases
// are built on, using Linux and POSIX calls. Memory figures come from /proc/self/status for this
// process and from wait4 for a child. To measure a step in this process, call startMemoryWindow
// right before it and peakRSS right after; the difference from the returned size is the growth.
double zorv::bench::now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double zorv::bench::cpuNow() {
  struct timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

namespace {
/// A "Vm...:" line of /proc/self/status, in bytes.
uint64_t statusField(const char *field) {
  FILE *status = std::fopen("/proc/self/status", "r");
  if (!status)
    return 0;
  char line[256];
  uint64_t kilobytes = 0;
  size_t length = std::strlen(field);
  while (std::fgets(line, sizeof(line), status)) {
    // The field name includes its colon, and strtoull skips the blanks and stops at the unit:
    // "VmRSS:   2048 kB" gives 2048, returned as 2097152 bytes. A field that is not found gives 0.
    if (std::strncmp(line, field, length) == 0) {
      kilobytes = std::strtoull(line + length, nullptr, 10);
      break;
    }
  }
  std::fclose(status);
  return kilobytes * 1024;
}
} // namespace

uint64_t zorv::bench::currentRSS() { return statusField("VmRSS:"); }
uint64_t zorv::bench::peakRSS() { return statusField("VmHWM:"); }

uint64_t zorv::bench::startMemoryWindow() {
  // Pages freed by earlier work would otherwise count in the baseline, and the measured step could
  // reuse them without any visible growth.
  malloc_trim(0);
  // Writing 5 to clear_refs resets the high-water mark to the current size.
  if (FILE *refs = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", refs);
    std::fclose(refs);
  }
  return currentRSS();
}

ProcessResult zorv::bench::runProcess(const std::vector<std::string> &argv,
                                      const std::string &stdoutPath) {
  ProcessResult result;
  std::vector<char *> args;
  for (const std::string &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  double start = now();
  pid_t child = fork();
  if (child < 0)
    return result;
  if (child == 0) {
    int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("/dev/null", O_WRONLY);
    if (out < 0 || err < 0)
      _exit(127);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Parsers that recurse as deep as the input get all the stack the
    // system allows, so that depth is measured, not a crash.
    struct rlimit stack;
    if (getrlimit(RLIMIT_STACK, &stack) == 0) {
      stack.rlim_cur = stack.rlim_max;
      setrlimit(RLIMIT_STACK, &stack);
    }
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the parent's exit handlers and stdio buffers,
    // which the fork copied and which would otherwise be flushed twice.
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  // wait4 reports the usage of this one child, so earlier children do not affect its peak or CPU
  // time.
  if (wait4(child, &status, 0, &usage) != child)
    return result;
  result.seconds = now() - start;
  result.started = true;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakBytes = uint64_t(usage.ru_maxrss) * 1024;
  auto seconds = [](const struct timeval &t) {
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
  };
  result.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return result;
}

namespace {
void *runBody(void *body) {
  (*static_cast<const std::function<void()> *>(body))();
  return nullptr;
}
} // namespace

void zorv::bench::runWithStack(size_t stackBytes,
                               const std::function<void()> &body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  if (pthread_create(&thread, &attributes, runBody,
                     const_cast<std::function<void()> *>(&body)) != 0) {
    pthread_attr_destroy(&attributes);
    // If no thread with such a stack can be created, the body still runs, but on the caller's
    // stack.
    body();
    return;
  }
  // The thread uses `body` through a pointer, so this function must not return before it ends.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

uint64_t zorv::bench::fileSize(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? uint64_t(info.st_size) : 0;
}

bool zorv::bench::writeFile(const std::string &path, const std::string &text) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Buffered data may fail to reach the disk only at fclose, so its result counts too. It stands
  // first so that the file is closed even after a short write.
  return std::fclose(file) == 0 && ok;
}
