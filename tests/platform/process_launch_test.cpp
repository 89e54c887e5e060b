// The operating-system part of deskrun: the hand-off file, starting and
// waiting for programs, and finding them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/hand_off.h"
#include "platform/process_launch.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(HandOffFile, HoldsSixtyFourBytesAtOffsetZero) {
  platform::HandOffFile file;
  std::string error;
  ASSERT_TRUE(file.Create(&error)) << error;
  // Descriptors 0 to 2 are the standard streams, so a hand-off file on one of them would mix with
  // a program's own input and output.
  ASSERT_GT(file.Descriptor(), 2);
  EXPECT_TRUE(::fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC);
  platform::HandOffBlock bytes{};
  ASSERT_TRUE(file.Read(&bytes));
  EXPECT_EQ(bytes, platform::HandOffBlock{});  // starts as zeros

  // A writer that wrote at the descriptor's own offset moved it; Write puts
  // it back at the start.
  ASSERT_EQ(::write(file.Descriptor(), "xyz", 3), 3);
  ASSERT_TRUE(file.Write(platform::HandOffBytes("ESC")));
  // Moving by 0 from the current place only reports the offset. A child that inherits the
  // descriptor shares this offset, so it must be 0 for the child's first write to land at the
  // start of the block.
  EXPECT_EQ(::lseek(file.Descriptor(), 0, SEEK_CUR), 0);
  ASSERT_TRUE(file.Read(&bytes));
  EXPECT_EQ(bytes, platform::HandOffBytes("ESC"));
}

TEST(RunProgram, ExitCodesSignalsAndMissingPrograms) {
  platform::RunResult r = platform::RunProgram({"/bin/sh", "-c", "exit 7"});
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.exitCode, 7);

  // The shell expands $$ to its own process id, so it dies from the signal itself and has no exit
  // code to give.
  r = platform::RunProgram({"/bin/sh", "-c", "kill -TERM $$"});
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.signalled);
  EXPECT_EQ(r.signal, SIGTERM);

  r = platform::RunProgram({"/nonexistent/program"});
  EXPECT_FALSE(r.started);
  EXPECT_FALSE(r.error.empty());

  // An empty argument list names no program, and is reported as not started.
  r = platform::RunProgram({});
  EXPECT_FALSE(r.started);
}

TEST(RunProgram, PassesOnlyTheGivenDescriptor) {
  platform::HandOffFile file;
  std::string error;
  ASSERT_TRUE(file.Create(&error));
  const std::string fd = std::to_string(file.Descriptor());
  const std::string probe = "test -e /proc/self/fd/" + fd;
  EXPECT_EQ(platform::RunProgram({"/bin/sh", "-c", probe}, file.Descriptor()).exitCode, 0);
  // Without the second argument the descriptor closes at exec, so the same probe finds no such
  // entry.
  EXPECT_NE(platform::RunProgram({"/bin/sh", "-c", probe}).exitCode, 0);
  // The launcher's own descriptor stays close-on-exec afterwards.
  EXPECT_TRUE(::fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC);
  // The child writes the buffer through it.
  EXPECT_EQ(platform::RunProgram({"/bin/sh", "-c", "printf '\\003ESC' >&" + fd}, file.Descriptor()).exitCode, 0);
  platform::HandOffBlock bytes{};
  ASSERT_TRUE(file.Read(&bytes));
  // The shell's printf turns the octal escape into one byte, so the block begins 3, 'E', 'S', 'C'.
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "ESC");
}

// The environment belongs to the whole process, so each change is recorded and undone after the
// test, even when an assertion ends it early.
class WithEnvironment : public ::testing::Test {
 protected:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied before the change, since setenv may invalidate what getenv returned.
    // No value means the variable was unset, which differs from empty.
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    // Newest first, so the oldest record wins. SHELL set three times leaves the records original,
    // "", unset; going forward would end with it unset.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(WithEnvironment, UserShellAndItsCommand) {
  Set("SHELL", "");
  EXPECT_EQ(platform::UserShell(), "/bin/sh");
  Set("SHELL", nullptr);
  EXPECT_EQ(platform::UserShell(), "/bin/sh");
  testsupport::TempDir dir;
  const std::string shell = dir.File("my-shell");
  {
    // The inner block closes the script before it is run, because Linux refuses to execute a file
    // still open for writing.
    std::ofstream out(shell);
    out << "#!/bin/sh\necho \"$1|$2\" > '" << dir.File("called") << "'\n";
  }
  ::chmod(shell.c_str(), 0755);
  Set("SHELL", shell.c_str());
  EXPECT_EQ(platform::UserShell(), shell);
  // The command travels as one argument after -c, so its three spaces survive.
  EXPECT_EQ(platform::RunShellCommand("ls -l   x").exitCode, 0);
  std::ifstream in(dir.File("called"));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "-c|ls -l   x");
}

TEST_F(WithEnvironment, FindOnPath) {
  testsupport::TempDir dir;
  const std::string tool = dir.File("some-tool");
  { std::ofstream out(tool); out << "#!/bin/sh\n"; }
  const std::string plain = dir.File("not-executable");
  { std::ofstream out(plain); out << "x"; }
  ::chmod(tool.c_str(), 0755);
  Set("PATH", ("/nonexistent:" + dir.Path()).c_str());
  EXPECT_EQ(platform::FindOnPath("some-tool"), tool);
  // The file is on the path but was created without execute bits, so the search passes over it.
  EXPECT_EQ(platform::FindOnPath("not-executable"), "");
  EXPECT_EQ(platform::FindOnPath("missing"), "");
  EXPECT_EQ(platform::FindOnPath(""), "");
  EXPECT_TRUE(platform::IsExecutable(tool));
  EXPECT_FALSE(platform::IsExecutable(dir.Path()));  // a directory is not a program
  EXPECT_FALSE(platform::OwnExecutableDirectory().empty());
}

}  // namespace
