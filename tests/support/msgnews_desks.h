// Two desks on one demo network, each the real deskhall in its own
// pseudo-terminal: users ALICE (A) and BOB (B) with their message stores,
// one station "SPORT.DAT" in the network directory (the shells' working
// directory), and a short news delay so that the stamp polls come round
// within a second or two.
#pragma once

#ifdef DESKHALL_HAVE_VTERM

#include <filesystem>
#include <memory>
#include <string>

#include "stores/news_record.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/msgnews_fixture.h"
#include "tests/support/pty_session.h"

namespace msgnews {

class TwoDesks : public shell::testing::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteUsers({{'A', "ALICE"}, {'B', "BOB"}});
    MakeStore(net_.File("A"));
    MakeStore(net_.File("B"));
    keyfiles::DataFile station;
    keyfiles::MakeFile(station, net_.File("SPORT.DAT"), stores::kStationRecLen);
    ASSERT_TRUE(keyfiles::CallOK());
    const stores::NewsRecord record = stores::BuildNewsRecord({"9", console::PadRight("DESK", 16), "WELCOME"});
    keyfiles::DataRef ref = 0;
    keyfiles::AddRec(station, ref, record.data());
    keyfiles::CloseFile(station);
    for (const auto& [letter, name] : {std::pair<std::string, std::string>{"A", "ALICE"}, {"B", "BOB"}}) {
      std::filesystem::create_directories(net_.Path() + "/menus/" + letter);
      windows::MenuFileContents menu = shell::testing::StandardMenu(10);
      menu.UserName = name;
      menu.Subs[8] = {shell::testing::Sub('S', "SPORT", "SPORT.DAT", ""), shell::testing::Sub('N', "NONE", "NONE.DAT", "")};
      ASSERT_EQ(windows::WriteMenuFile(platform::FileSystem::Posix(), net_.Path() + "/menus/" + letter + "/MM.DAT", menu, /*syncs=*/false),
                0);
    }
  }

  std::unique_ptr<testsupport::PtySession> Desk(const std::string& letter) {
    testsupport::PtyOptions options;
    options.argv = {testsupport::BinaryPath("deskhall"), net_.Path(), net_.Path() + "/menus/" + letter, "0", "0", "1",
                    "1"};
    options.cwd = net_.Path();
    auto desk = std::make_unique<testsupport::PtySession>(options);
    EXPECT_TRUE(desk->WaitForRow(13, "Menu Choices")) << desk->Screen();
    desk->Pump(200);
    return desk;
  }

  static void Type(testsupport::PtySession& desk, const std::string& text) {
    for (const char c : text) desk.SendKey(c == ' ' ? "Space" : std::string(1, c));
  }
};

}  // namespace msgnews

#endif  // DESKHALL_HAVE_VTERM
