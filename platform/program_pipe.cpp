/*
 * Runs a program with a text on its standard input and collects what it prints along with how it
 * ended. Two pipes join parent and child, and the parent works in a fixed order: write all the
 * input, close that pipe, read the output to its end, then wait. When a system call fails in the
 * parent, `output` carries the error text instead.
 */
#include "platform/program_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kOutputLimit = 64 * 1024;

void CloseBoth(int pipe[2]) {
  ::close(pipe[0]);
  ::close(pipe[1]);
}

}  // namespace

PipedRun RunWithInput(const std::vector<std::string>& argv, const std::string& input) {
  PipedRun result;
  if (argv.empty()) {
    result.output = "no program";
    return result;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char* environment[] = {nullptr};

  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) {
    result.output = std::strerror(errno);
    return result;
  }
  if (::pipe2(out, O_CLOEXEC) != 0) {
    result.output = std::strerror(errno);
    CloseBoth(in);
    return result;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.output = std::strerror(errno);
    CloseBoth(in);
    CloseBoth(out);
    return result;
  }
  // The dup2 copies do not inherit close-on-exec, so they survive the exec while the original pipe
  // ends close.
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGINT, &dfl, nullptr);
    ::sigaction(SIGQUIT, &dfl, nullptr);
    ::sigaction(SIGPIPE, &dfl, nullptr);
    ::execve(args[0], args.data(), environment);
    const char* why = std::strerror(errno);
    // Descriptor 2 is the output pipe by now, so the caller finds this line in `output`, with exit
    // code 127.
    const std::string line = std::string("cannot run ") + args[0] + ": " + why + "\n";
    (void)!::write(2, line.data(), line.size());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // The input is small (one message); the program reads it all before it
  // writes anything, so writing it first cannot deadlock.
  struct sigaction ignore {}, old {};
  // A program that ends without reading its input makes write fail with EPIPE instead of killing
  // the caller; the loop then stops, and output and status are still collected.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &old);
  std::size_t put = 0;
  while (put < input.size()) {
    const ssize_t wrote = ::write(in[1], input.data() + put, input.size() - put);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    put += static_cast<std::size_t>(wrote);
  }
  ::close(in[1]);
  ::sigaction(SIGPIPE, &old, nullptr);
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Once the limit is reached, output is still read but dropped; otherwise the program could
    // block on a full pipe and never exit.
    if (result.output.size() < kOutputLimit)
      result.output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited < 0) {
    result.output = std::strerror(errno);
    return result;
  }
  result.started = true;
  if (WIFSIGNALED(status)) {
    result.signalled = true;
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

}  // namespace platform
