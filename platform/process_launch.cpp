/*
 * Runs child programs in the foreground and lends them a small buffer held in an anonymous file.
 * HandOffFile owns the buffer's descriptor; RunProgram passes that number on by clearing
 * close-on-exec in the child, so what the child wrote can be read back through the same object
 * afterwards. RunProgram first learns from a pipe whether exec worked and then collects the exit
 * status. It searches no PATH, so a bare name has to go through FindOnPath before it.
 */
#include "platform/process_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/descriptor_write.h"

namespace platform {

namespace {

int MakeAnonymousFile() {
#ifdef MFD_CLOEXEC
  // The headers may know memfd_create while the running kernel does not, so a failure here falls
  // through to the temporary file.
  const int memfd = ::memfd_create("deskrun-handoff", MFD_CLOEXEC);
  if (memfd >= 0) return memfd;
#endif
  // Fallback: an unlinked temporary file.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/deskrun-XXXXXX";
  // mkostemp writes the chosen name over the X's, so it needs a writable copy ending in a zero
  // byte; unlink then uses that same array.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.data());
  return fd;
}

// Ignores SIGINT and SIGQUIT in the launcher while a child runs, and makes
// sure SIGCHLD is not ignored (an inherited SIG_IGN would let the child be
// reaped before waitpid sees it); puts the previous dispositions back
// afterwards.
class IgnoreTerminalSignals {
 public:
  IgnoreTerminalSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInt_);
    ::sigaction(SIGQUIT, &ignore, &oldQuit_);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGCHLD, &dfl, &oldChld_);
  }
  ~IgnoreTerminalSignals() {
    ::sigaction(SIGINT, &oldInt_, nullptr);
    ::sigaction(SIGQUIT, &oldQuit_, nullptr);
    ::sigaction(SIGCHLD, &oldChld_, nullptr);
  }
  // A copy would restore the old dispositions twice, the first time perhaps while the child still
  // runs.
  IgnoreTerminalSignals(const IgnoreTerminalSignals&) = delete;
  IgnoreTerminalSignals& operator=(const IgnoreTerminalSignals&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
  struct sigaction oldChld_ {};
};

}  // namespace

HandOffFile::~HandOffFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool HandOffFile::Create(std::string* error) {
  // A second call keeps the file and whatever it holds; nothing is zeroed again.
  if (fd_ >= 0) return true;
  fd_ = MakeAnonymousFile();
  if (fd_ < 0) {
    *error = std::strerror(errno);
    return false;
  }
  // Writing a whole block gives the file its full length, so a Read before anything else was
  // stored finds 64 zeros and not a short file.
  HandOffBlock zeros{};
  if (!Write(zeros)) {
    *error = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool HandOffFile::Write(const HandOffBlock& bytes) {
  if (fd_ < 0) return false;
  ssize_t put;
  do {
    put = ::pwrite(fd_, bytes.data(), bytes.size(), 0);
  } while (put < 0 && errno == EINTR);
  // The descriptor's own offset is shared with the shell: put it back at the
  // start, so that a shell writing at the current offset writes the buffer.
  if (::lseek(fd_, 0, SEEK_SET) != 0) return false;
  return put == static_cast<ssize_t>(bytes.size());
}

bool HandOffFile::Read(HandOffBlock* bytes) {
  bytes->fill(0);
  if (fd_ < 0) return false;
  ssize_t got;
  do {
    // pread names its own offset, so it does not matter where a child left the shared one.
    got = ::pread(fd_, bytes->data(), bytes->size(), 0);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(bytes->size());
}

RunResult RunProgram(const std::vector<std::string>& argv, int inheritFd) {
  RunResult result;
  if (argv.empty()) {
    result.error = "no program";
    return result;
  }
  std::vector<char*> args;
  // These pointers lead into the strings of `argv`, which must stay unchanged until the exec.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it (close-on-exec) and the parent reads end of file.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }

  // Set up before the fork, so that Ctrl-C cannot end the launcher between the fork and the wait.
  // The destructor restores the signals on every return below, which for a started child is after
  // waitpid.
  IgnoreTerminalSignals ignore;
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.error = std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return result;
  }
  if (pid == 0) {
    ::close(report[0]);
    // An ignored signal stays ignored across exec, so without this reset Ctrl-C would not reach
    // the program.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGINT, &dfl, nullptr);
    ::sigaction(SIGQUIT, &dfl, nullptr);
    // The flag is cleared in the child's own descriptor table; the launcher's copy stays
    // close-on-exec for later children.
    if (inheritFd >= 0) {
      const int flags = ::fcntl(inheritFd, F_GETFD);
      if (flags >= 0) ::fcntl(inheritFd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    ::execv(args[0], args.data());
    const int error = errno;
    // After the report, _exit leaves without running the exit handlers or flushing the stdio
    // buffers copied from the launcher.
    WriteToDescriptor(report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(report[1]);
  int childError = 0;
  ssize_t got;
  do {
    // Blocks until exec closes the child's end or an errno arrives. The launcher's own write end
    // had to be closed first, or end of file would never come.
    got = ::read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);

  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);

  // A whole int means that exec failed. This is tested after waitpid so that the failed child is
  // reaped too.
  if (got == static_cast<ssize_t>(sizeof childError)) {
    result.error = std::strerror(childError);
    return result;
  }
  result.started = true;
  if (waited < 0) {
    result.error = std::strerror(errno);
    return result;
  }
  // An exit with 3 gives exitCode 3; a death by SIGTERM gives signalled and signal 15 while
  // exitCode stays 0, so `signalled` must be looked at before exitCode.
  if (WIFSIGNALED(status)) {
    result.signalled = true;
    result.signal = WTERMSIG(status);
  } else if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  }
  return result;
}

std::string UserShell() {
  const char* shell = std::getenv("SHELL");
  if (shell != nullptr && *shell != '\0') return shell;
  return "/bin/sh";
}

RunResult RunShellCommand(const std::string& command) {
  return RunProgram({UserShell(), "-c", command});
}

std::string OwnExecutableDirectory() {
  char buffer[PATH_MAX];
  // readlink adds no zero byte, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return "";
  std::string path(buffer, static_cast<std::size_t>(length));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // "/opt/bin/deskrun" gives "/opt/bin", while "/deskrun" gives "/" and not an empty string.
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsExecutable(const std::string& path) {
  struct stat st {};
  // The regular-file test matters because directories usually carry execute bits as well.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& name) {
  // A name with a slash is taken as a path and not looked up in the directories.
  if (name.empty() || name.find('/') != std::string::npos) return IsExecutable(name) ? name : "";
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // With `<=` a trailing colon still counts as an empty entry, meaning the current directory: for
  // "/bin:" the second round starts at 5, the size, and tries ".".
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutable(candidate)) return candidate;
    start = end + 1;
  }
  return "";
}

void WaitForEnterOnTerminal() {
  const int fd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  char c = 0;
  for (;;) {
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    // Other characters are read and dropped; end of file or an error ends the wait as well.
    if (got <= 0 || c == '\n' || c == '\r') break;
  }
  ::close(fd);
}

}  // namespace platform
