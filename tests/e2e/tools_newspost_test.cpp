// newspost: a news item added like a broadcast, under the station's lock,
// with a new change stamp.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "keyfiles/data_file.h"
#include "keyfiles/engine.h"
#include "platform/lock_file.h"
#include "platform/stamp_file.h"
#include "sharing/change_stamp.h"
#include "sharing/rollback_journal.h"
#include "stores/news_record.h"
#include "stores/station_file.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::BinaryPath;
using testsupport::ReadAll;
using testsupport::RunIn;
using testsupport::Tool;

TEST(NewsPost, AddsAnItemAndRenewsTheStamp) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunIn(dir.Path(), Tool("newsprep") + " SPORT.DAT"), 0);
  ASSERT_EQ(RunIn(dir.Path(), Tool("newspost") + " --sender bob --remove 5 SPORT.DAT 'goal!'"), 0);
  platform::StampIdentity first;
  ASSERT_EQ(platform::ReadStampFile(dir.File("SPORT.FLG"), &first), 0);
  ASSERT_EQ(RunIn(dir.Path(), Tool("newspost") + " SPORT.DAT 'second'"), 0);
  platform::StampIdentity second;
  ASSERT_EQ(platform::ReadStampFile(dir.File("SPORT.FLG"), &second), 0);
  EXPECT_NE(sharing::StampValue(first), sharing::StampValue(second));

  const std::string file = ReadAll(dir.File("SPORT.DAT"));
  ASSERT_EQ(file.size(), 4u * 64);
  const std::string item = file.substr(128, 64);
  EXPECT_EQ(item.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(item.substr(4, 2), "\x01" "5");
  EXPECT_EQ(item.substr(6, 17), "\x10" "BOB" + std::string(13, ' '));
  EXPECT_EQ(item.substr(23, 41), "\x28" "GOAL!" + std::string(35, ' '));
  EXPECT_EQ(file.substr(192 + 7, 8), "DESKHALL");
  const char day = file[192 + 5];
  EXPECT_TRUE(day >= '0' && day <= '6') << day;
  EXPECT_EQ(ReadAll(dir.File("out")) + ReadAll(dir.File("err")), "");
}

// A station at the most items a desk loads: newspost adds nothing, names
// the limit and exits non-zero; the station is kept as it was.
TEST(NewsPost, AFullStationIsRefusedWithTheLimit) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunIn(dir.Path(), Tool("newsprep") + " SPORT.DAT"), 0);
  keyfiles::KeyFilesInit();
  {
    keyfiles::DataFile station;
    keyfiles::OpenFile(station, platform::FileSystem::Posix(), dir.File("SPORT.DAT"), stores::kStationRecLen);
    ASSERT_TRUE(keyfiles::CallOK());
    const stores::NewsRecord record = stores::BuildNewsRecord({"9", "ANN", "OLD"});
    while (keyfiles::FileRecCount(station) < stores::kMaxStationRecords) {
      keyfiles::DataRef ref = 0;
      keyfiles::AddRec(station, ref, record.data());
    }
    keyfiles::CloseFile(station);
  }
  const std::string before = ReadAll(dir.File("SPORT.DAT"));
  ASSERT_EQ(before.size(), 32768u * 64);
  EXPECT_EQ(RunIn(dir.Path(), Tool("newspost") + " SPORT.DAT 'one too many'"), 1);
  EXPECT_EQ(ReadAll(dir.File("err")),
            "newspost: not added: SPORT.DAT is full: it holds 32767 news items, the most a desk loads\n");
  EXPECT_EQ(ReadAll(dir.File("SPORT.DAT")), before);
}

TEST(NewsPost, BusyChannelMissingStationAndBadArguments) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunIn(dir.Path(), Tool("newsprep") + " LOBBY.DAT"), 0);
  {
    std::unique_ptr<platform::HeldLockFile> held;
    ASSERT_EQ(platform::TryLockFile(dir.File("LOBBY.lck"), &held), 0);
    EXPECT_EQ(RunIn(dir.Path(), Tool("newspost") + " LOBBY.DAT hello"), 1);
    EXPECT_NE(ReadAll(dir.File("err")).find("Broadcast channel in use! Try again!"), std::string::npos);
  }
  EXPECT_EQ(ReadAll(dir.File("LOBBY.DAT")).size(), 128u);

  EXPECT_EQ(RunIn(dir.Path(), Tool("newspost") + " NONE.DAT hello"), 1);
  EXPECT_EQ(ReadAll(dir.File("err")), "newspost: not added: no station (NONE.DAT: No such file or directory)\n");
  struct stat st {};
  EXPECT_NE(::stat(dir.File("NONE.DAT").c_str(), &st), 0);
  EXPECT_NE(::stat(dir.File("NONE.lck").c_str(), &st), 0);  // no lock file beside a station not there
  EXPECT_EQ(RunIn(dir.Path(), Tool("newspost") + " nodir/NONE.DAT hello"), 1);

  for (const std::string& args : std::vector<std::string>{"LOBBY.DAT", "LOBBY.DAT '   '", "LOBBY.DAT " + std::string(41, 'x'),
                                 "--remove 7 LOBBY.DAT hi", "--sender " + std::string(17, 's') + " LOBBY.DAT hi"})
    EXPECT_EQ(RunIn(dir.Path(), Tool("newspost") + " " + args), 2) << args;
  EXPECT_EQ(ReadAll(dir.File("LOBBY.DAT")).size(), 128u);
}

// Sender and text are UTF-8 on the command line and code page 437 in the
// station file; a character the set lacks is refused and nothing is added.
TEST(NewsPost, Utf8SenderAndText) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunIn(dir.Path(), Tool("newsprep") + " LOBBY.DAT"), 0);
  ASSERT_EQ(RunIn(dir.Path(), Tool("newspost") + " --sender 'jos\xC3\xA9' LOBBY.DAT '\xC2\xBD price \xE2\x96\x91'"), 0)
      << ReadAll(dir.File("err"));
  const std::string file = ReadAll(dir.File("LOBBY.DAT"));
  ASSERT_EQ(file.size(), 3u * 64);
  EXPECT_EQ(file.substr(128 + 6, 17), "\x10" "JOS\x82" + std::string(12, ' '));
  EXPECT_EQ(file.substr(128 + 23, 10), "\x28" "\xAB PRICE \xB0");
  for (const std::string& args : {std::string("--sender '\xE2\x82\xAC' LOBBY.DAT hi"), std::string("LOBBY.DAT $'caf\\xe9'"),
                                  "--sender " + std::string(8, 'x') + std::string(9 * 2, 'x') + " LOBBY.DAT hi"}) {
    EXPECT_EQ(RunIn(dir.Path(), "bash -c \"" + Tool("newspost") + " " + args + "\""), 2) << args;
  }
  // Sixteen characters that take more than sixteen bytes in UTF-8 fit.
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "\xC3\xA9";
  EXPECT_EQ(RunIn(dir.Path(), Tool("newspost") + " --sender '" + sixteen + "' LOBBY.DAT hi"), 0) << ReadAll(dir.File("err"));
  EXPECT_EQ(ReadAll(dir.File("LOBBY.DAT")).size(), 4u * 64);
}

// A broadcast cut off after it had overwritten the station leaves the
// journal of what it overwrote; newspost rolls it back before it adds its
// own item, so the station holds the old items and the new one, and no
// journal is left.
TEST(NewsPost, RollsBackACutOffChangeFirst) {
  testsupport::TempDir dir;
  ASSERT_EQ(RunIn(dir.Path(), Tool("newsprep") + " SPORT.DAT"), 0);
  ASSERT_EQ(RunIn(dir.Path(), Tool("newspost") + " SPORT.DAT first"), 0);
  const std::string before = ReadAll(dir.File("SPORT.DAT"));
  ASSERT_EQ(before.size(), 3u * 64);
  sharing::Journal journal;
  journal.files.push_back({"SPORT.DAT", before.size()});
  journal.entries.push_back({0, 0, std::vector<std::uint8_t>(before.begin(), before.begin() + 64)});
  const std::vector<std::uint8_t> bytes = sharing::EncodeJournal(journal);
  std::ofstream(dir.File("SPORT.JNL"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                 static_cast<std::streamsize>(bytes.size()));
  // The cut-off change: a header overwritten and a record half appended.
  {
    std::fstream station(dir.File("SPORT.DAT"), std::ios::binary | std::ios::in | std::ios::out);
    station.write(std::string(64, '\xEE').data(), 64);
    station.seekp(0, std::ios::end);
    station.write(std::string(30, '\xEE').data(), 30);
  }
  ASSERT_EQ(RunIn(dir.Path(), Tool("newspost") + " SPORT.DAT second"), 0) << ReadAll(dir.File("err"));
  const std::string after = ReadAll(dir.File("SPORT.DAT"));
  ASSERT_EQ(after.size(), 4u * 64);
  EXPECT_EQ(after.substr(128, 64), before.substr(128, 64));
  EXPECT_NE(after.substr(192).find("SECOND"), std::string::npos);
  // Rolled back, then the journal kept empty by the new change.
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("SPORT.JNL").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
