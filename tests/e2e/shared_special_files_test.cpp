// Every shared path of a network (user list, store file, station, lock,
// stamp, journal, menu file) in every shape another member can give it (a
// FIFO, a socket, a directory, a link to a device, a 4 GiB sparse file, a
// file the user may not read), under every program that meets it (the
// desk, msgpost, newspost, userprep, deskcheck): each run ends on its own
// within five seconds, with a message when it fails, never by an abort,
// and nothing outside the network changes.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/network_accounts.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::As;
using testsupport::kVictim;
using testsupport::ReadAll;
using testsupport::Tool;

struct Shape {
  const char* name;
  // Makes `path` (absolute) that shape; `socketFd` keeps a socket open.
  std::function<bool(const std::string& path, int* socketFd)> make;
};

bool MakeSocketAt(const std::string& path, int* fd) {
  sockaddr_un address {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  *fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  return *fd >= 0 && ::bind(*fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
         ::chmod(path.c_str(), 0777) == 0;
}

const Shape kShapes[] = {
    {"a FIFO", [](const std::string& p, int*) { return ::mkfifo(p.c_str(), 0666) == 0 && ::chmod(p.c_str(), 0666) == 0; }},
    {"a socket", [](const std::string& p, int* fd) { return MakeSocketAt(p, fd); }},
    {"a directory", [](const std::string& p, int*) { return ::mkdir(p.c_str(), 0777) == 0; }},
    {"a link to a device", [](const std::string& p, int*) { return ::symlink("/dev/zero", p.c_str()) == 0; }},
    {"a 4 GiB sparse file",
     [](const std::string& p, int*) {
       const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0666);
       const bool made = fd >= 0 && ::ftruncate(fd, 4LL << 30) == 0 && ::fchmod(fd, 0666) == 0;
       if (fd >= 0) ::close(fd);
       return made;
     }},
    {"grown to 4 GiB (its own bytes first)",
     [](const std::string& p, int*) {
       std::filesystem::rename(p + ".kept", p);
       return ::truncate(p.c_str(), 4LL << 30) == 0;
     }},
    {"unreadable",
     [](const std::string& p, int*) {
       std::ofstream(p) << "x";
       return ::chmod(p.c_str(), 0) == 0;
     }},
};

class SharedPathShapes : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    net_ = dir_.File("net");
    const std::string why = testsupport::MakeNetworkForAccounts(dir_.Path(), net_);
    if (!why.empty()) GTEST_SKIP() << why;
    outside_ = dir_.File("outside");
    ASSERT_EQ(::mkdir(outside_.c_str(), 0777), 0);
    { std::ofstream(outside_ + "/sentinel") << "outside"; }
  }

  int Victim(const std::string& command) {
    const int status = std::system((As(kVictim, net_, command) + " >" + dir_.File("out") + " 2>" + dir_.File("err") +
                                    " </dev/null")
                                       .c_str());
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void MakeNetwork() {
    for (const auto& entry : std::filesystem::directory_iterator(net_)) std::filesystem::remove_all(entry.path());
    ASSERT_EQ(Victim("printf 'alice\\nbob\\n' | " + Tool("userprep")), 0) << ReadAll(dir_.File("err"));
    ASSERT_EQ(Victim("mkdir news && " + Tool("newsprep") + " news/LOBBY.DAT && " + Tool("newspost") +
                     " news/LOBBY.DAT hello && " + Tool("menuprep") +
                     " --name BOB --station Lobby=news/LOBBY.DAT menus/B && " + Tool("msgpost") +
                     " --sender alice bob -- hi"),
              0)
        << ReadAll(dir_.File("err"));
  }

  // One program's run: bounded by `timeout`, so that a hang is a failure
  // (status 137) and not a test that never ends.
  void ExpectEndsWell(const std::string& what, const std::string& command) {
    SCOPED_TRACE(what);
    const int status = Victim("timeout -s KILL 5 " + command);
    EXPECT_NE(status, 137) << "did not end within five seconds";
    EXPECT_LT(status, 128) << "ended by a signal";
    if (status != 0) {
      EXPECT_NE(ReadAll(dir_.File("err")) + ReadAll(dir_.File("out")), "") << "no message";
    }
  }

  // BOB's desk on a terminal: it starts or refuses, and ends on the key.
  void ExpectDeskEndsWell() {
    SCOPED_TRACE("the desk");
    testsupport::PtyOptions options;
    options.argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kVictim),
                    "--regid=" + std::to_string(testsupport::kNetworkGroup),
                    "--groups=" + std::to_string(testsupport::kNetworkGroup), "--",
                    testsupport::BinaryPath("deskhall"), net_, net_ + "/menus/B", "0", "0", "1", "1"};
    options.cwd = net_;
    testsupport::PtySession session(options);
    // Started, refused at start-up, or stopped by the engine's report:
    // looked for in steps of 0.1 s for at most five seconds.
    const auto showing = [&session](const char* text) { return session.Screen().find(text) != std::string::npos; };
    bool started = false, stopped = false;
    for (int step = 0; step < 50 && !started && !stopped && !session.Exited(); ++step) {
      session.Pump(100);
      started = showing("DESKHALL - BOB");
      stopped = showing("Press any key") || showing("Ravad Oredav Error");
    }
    EXPECT_TRUE(started || stopped || session.Exited()) << "nothing shown within five seconds\n" << session.Screen();
    session.SendKey(started ? "Esc" : "x");
    int status = 0;
    ASSERT_TRUE(session.WaitExit(5000, &status)) << "did not end within five seconds\n" << session.Screen();
    EXPECT_FALSE(WIFSIGNALED(status)) << session.Screen();
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      EXPECT_TRUE(showing("!") || showing("rror")) << "no message\n" << session.Screen();
    }
  }

  void ExpectOutsideUntouched() {
    EXPECT_EQ(ReadAll(outside_ + "/sentinel"), "outside");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(outside_)) ++entries;
    EXPECT_EQ(entries, 1);
  }

  testsupport::TempDir dir_;
  std::string net_, outside_;
};

TEST_P(SharedPathShapes, EveryProgramEndsWithAMessageAndNothingOutsideChanges) {
  const std::string path = GetParam();
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(path + " as " + shape.name);
    MakeNetwork();
    const std::string full = net_ + "/" + path;
    std::error_code ignored;
    std::filesystem::rename(full, full + ".kept", ignored);
    if (!std::filesystem::exists(full + ".kept")) { std::ofstream(full + ".kept") << ""; }
    int socketFd = -1;
    const bool made = shape.make(full, &socketFd);
    std::filesystem::remove(full + ".kept", ignored);
    if (!made) {
      if (socketFd >= 0) ::close(socketFd);
      continue;  // a socket path too long for its address: the other shapes still run
    }
    ExpectDeskEndsWell();
    ExpectEndsWell("msgpost", Tool("msgpost") + " --sender alice bob -- hello");
    ExpectEndsWell("newspost", Tool("newspost") + " news/LOBBY.DAT hello");
    ExpectEndsWell("userprep", Tool("userprep") + " --list");
    ExpectEndsWell("deskcheck", Tool("deskcheck"));
    ExpectEndsWell("deskcheck --repair", Tool("deskcheck") + " --repair");
    ExpectOutsideUntouched();
    if (socketFd >= 0) ::close(socketFd);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, SharedPathShapes,
                         ::testing::Values("User.dat", "B/Message.dat", "news/LOBBY.DAT", "B/Message.lck",
                                           "B/Message.FLG", "B/Message.JNL", "menus/B/MM.DAT"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           std::string name;
                           for (const char* c = param.param; *c != '\0'; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
