// The owner's message window in a private network: the drops waiting in
// the store's drop folder are taken in at the load, and a new drop is
// shown as soon as the folder's stamp changes, through its own watch, as
// a direct delivery is through the store's.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "messaging/message_window.h"
#include "stores/drop_folder.h"
#include "stores/scramble.h"
#include "tests/support/msgnews_fixture.h"
#include "windows/stamp_poll.h"

namespace messaging {
namespace {

class DropWatchTest : public msgnews::MsgNewsTest {
 protected:
  DropWatchTest() {
    msgnews::MakeStore(Path("B"));
    ::mkdir(Path("B/DROP").c_str(), 0700);
    std::ofstream(Path("PRIVATE.MAP")) << "deskhall private network\ndrop-group 0\n";
    window_.UserDir = dir_.Path();
    window_.PrivateNetwork = true;
    window_.MessageDir = dir_.Path() + "/B";
    platform_.EnableFileWatches(true);
  }

  void DropOne(const std::string& text, std::uint64_t id) {
    stores::Drop drop;
    drop.id = id;
    drop.sender = static_cast<unsigned>(::geteuid());
    drop.record = stores::BuildMessageRecord(
        "27.01.05 Tue", "10:00:0" + std::to_string(id % 10), console::PadRight("CAROL", 16),
        console::PadRight("BOB", 16),
        {stores::PrepareLine(text), stores::PrepareLine(""), stores::PrepareLine(""), stores::PrepareLine("")});
    std::string told;
    ASSERT_EQ(stores::PutDrop(platform::FileSystem::Posix(), Path("B/DROP"), drop, 10, false, id, &told),
              stores::DropResult::kDropped)
        << told;
  }

  MessageWindow window_{console_};
};

TEST_F(DropWatchTest, ADropIsShownAsSoonAsTheFoldersStampChanges) {
  DropOne("waiting", 1);
  ASSERT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
  EXPECT_EQ(window_.Count, 1);
  EXPECT_FALSE(window_.StoreStampChanged()) << "nothing new";

  DropOne("just now", 2);
  platform_.SignalFileChange(Path("B/DROP/Drop.FLG"));
  EXPECT_TRUE(window_.StoreStampChanged()) << "seen at the next poll, without waiting for the clock";
  ASSERT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
  EXPECT_EQ(window_.Count, 2);
  std::size_t left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Path("B/DROP")))
    left += stores::DropSlotOf(entry.path().filename().string()) ? 1 : 0;
  EXPECT_EQ(left, 0u) << "both drops taken in";
}

// A drop that cannot be taken in stays where it is, and the window tells
// it once per change, by name and cause, for the desk's status line.
TEST_F(DropWatchTest, ADropLeftAsideIsToldOncePerChange) {
  const auto plant = [&](const std::string& name) {
    std::ofstream(Path("B/DROP/" + name), std::ios::binary) << std::string(stores::drop_file::kSize, 'x');
  };
  plant("M00007");
  struct Step {
    const char* what;
    std::function<void()> before;
    const char* told;
  };
  const Step steps[] = {
      {"first seen", [] {}, "DROP/M00007 left aside, not taken in: not a drop file"},
      {"the same again", [] {}, ""},
      {"a second one", [&] { plant("M00008"); },
       "DROP/M00007 left aside, not taken in: not a drop file (and 1 more; deskcheck tells why)"},
      {"both gone", [&] { std::filesystem::remove(Path("B/DROP/M00007")); std::filesystem::remove(Path("B/DROP/M00008")); },
       ""},
      {"back again", [&] { plant("M00007"); }, "DROP/M00007 left aside, not taken in: not a drop file"},
  };
  for (const Step& step : steps) {
    step.before();
    ASSERT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLoaded) << step.what;
    EXPECT_EQ(window_.TakeFoldNotice(), step.told) << step.what;
    EXPECT_EQ(window_.TakeFoldNotice(), "") << step.what << ": told once";
  }
  DropOne("still delivered", 3);
  ASSERT_EQ(window_.ReloadMessages(), MessageWindow::ReloadResult::kLoaded);
  EXPECT_EQ(window_.Count, 1) << "a drop left aside never stops the others";
  EXPECT_TRUE(std::filesystem::exists(Path("B/DROP/M00007"))) << "left where it is";
}

}  // namespace
}  // namespace messaging
