// msgpost: a message from the command line, delivered through the desk's
// own delivery into each recipient's store, and read back with the
// listing the desk's message center uses.
#ifdef DESKHALL_HAVE_VTERM

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/console.h"
#include "keyfiles/engine.h"
#include "stores/message_store.h"
#include "stores/message_store_files.h"
#include "platform/lock_file.h"
#include "sharing/rollback_journal.h"
#include "tests/support/pty_session.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_runs.h"

namespace {

using testsupport::BinaryPath;
using testsupport::ReadAll;
using testsupport::RunIn;
using testsupport::Tool;

// A network of ALICE (A), BOB (B) and CAROL (C) with a store each. The
// tests enter its directory: the stores are read by names of at most 66
// characters.
void MakeNetwork(const testsupport::TempDir& dir) {
  ASSERT_EQ(RunIn(dir.Path(), "printf 'alice\\nbob\\ncarol\\n' | " + Tool("userprep")), 0) << ReadAll(dir.File("err"));
}

// The messages of a store as the message center lists them, newest first.
std::vector<stores::MessageEntry> Messages(const std::string& messageDir) {
  keyfiles::KeyFilesInit();
  std::vector<stores::MessageEntry> entries;
  keyfiles::DataFile data;
  keyfiles::IndexFile index;
  if (!stores::OpenStore(messageDir, data, index)) return entries;
  stores::ListMessages(data, index, [&](const stores::MessageEntry& e) { entries.push_back(e); });
  stores::CloseStore(data, index);
  return entries;
}

std::string Padded(const std::string& text, std::size_t width) { return console::PadRight(text, width); }

TEST(MsgPost, OneAndSeveralRecipientsReadByTheirDesks) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);
  MakeNetwork(dir);
  ASSERT_EQ(RunIn(dir.Path(), Tool("msgpost") + " --sender alice bob -- 'lunch at one?' 'in the hall'"), 0)
      << ReadAll(dir.File("err"));
  EXPECT_EQ(ReadAll(dir.File("out")), "delivered to BOB\n");
  auto bob = Messages(dir.File("B"));
  ASSERT_EQ(bob.size(), 1u);
  EXPECT_EQ(bob[0].Sender, Padded("ALICE", 16));
  EXPECT_EQ(bob[0].Recipient, Padded("BOB", 16));
  EXPECT_EQ(bob[0].Text, Padded("LUNCH AT ONE?", 40) + Padded("IN THE HALL", 40) + std::string(80, ' '));
  EXPECT_EQ(bob[0].Date.size(), 12u);
  EXPECT_EQ(bob[0].Time.size(), 8u);
  // The store was stamped for the desks that poll it.
  EXPECT_TRUE(std::ifstream(dir.File("B/Message.FLG")).good());

  // Several recipients from another directory with --dir; the sender may be
  // among them, and a name given twice gets one copy.
  testsupport::TempDir elsewhere;
  ASSERT_EQ(RunIn(elsewhere.Path(),
                  Tool("msgpost") + " --dir '" + dir.SiblingPath() + "' --sender Bob carol ALICE bob carol -- hi"),
            0)
      << ReadAll(elsewhere.File("err"));
  EXPECT_EQ(Messages(dir.File("C")).size(), 1u);
  EXPECT_EQ(Messages(dir.File("A")).size(), 1u);
  bob = Messages(dir.File("B"));
  ASSERT_EQ(bob.size(), 2u);
  EXPECT_EQ(bob[0].Sender, Padded("BOB", 16));  // newest first
  EXPECT_EQ(bob[0].Text.substr(0, 40), Padded("HI", 40));
}

TEST(MsgPost, TextFromStandardInputAndEmptyText) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);
  MakeNetwork(dir);
  ASSERT_EQ(RunIn(dir.Path(), "printf 'first\\nsecond\\nthird\\n' | " + Tool("msgpost") + " --sender carol alice"), 0);
  auto alice = Messages(dir.File("A"));
  ASSERT_EQ(alice.size(), 1u);
  EXPECT_EQ(alice[0].Text, Padded("FIRST", 40) + Padded("SECOND", 40) + Padded("THIRD", 40) + std::string(40, ' '));
  // "--" with no lines: a message of empty text is still a message.
  ASSERT_EQ(RunIn(dir.Path(), Tool("msgpost") + " --sender carol alice --"), 0);
  alice = Messages(dir.File("A"));
  ASSERT_EQ(alice.size(), 2u);
  EXPECT_EQ(alice[0].Text, std::string(160, ' '));
}

TEST(MsgPost, MissingAndBusyStoresAreToldPerRecipient) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);
  MakeNetwork(dir);
  ASSERT_EQ(std::remove(dir.File("C/Message.dat").c_str()), 0);
  ASSERT_EQ(std::remove(dir.File("C/Message.nx1").c_str()), 0);
  EXPECT_EQ(RunIn(dir.Path(), Tool("msgpost") + " --sender alice bob carol -- hello"), 1);
  EXPECT_EQ(ReadAll(dir.File("out")), "delivered to BOB\n");
  EXPECT_EQ(ReadAll(dir.File("err")),
            "msgpost: not delivered to CAROL: no message store (./C/Message.dat: No such file or directory)\n");
  EXPECT_EQ(Messages(dir.File("B")).size(), 1u);
  {
    // Another workstation holds BOB's store.
    std::unique_ptr<platform::HeldLockFile> held;
    ASSERT_EQ(platform::TryLockFile(dir.File("B/Message.lck"), &held), 0);
    EXPECT_EQ(RunIn(dir.Path(), Tool("msgpost") + " --sender alice bob alice -- busy?"), 1);
    EXPECT_EQ(ReadAll(dir.File("out")), "delivered to ALICE\n");
    EXPECT_EQ(ReadAll(dir.File("err")), "msgpost: not delivered to BOB: message store busy, try again\n");
  }
  EXPECT_EQ(Messages(dir.File("B")).size(), 1u);
  EXPECT_EQ(Messages(dir.File("A")).size(), 1u);
}

// A user list grown to 1 TiB (sparse) is named with its size; nothing is
// sent.
TEST(MsgPost, AUserListTooLongIsNamedWithItsSize) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);
  MakeNetwork(dir);
  ASSERT_EQ(::truncate(dir.File("User.dat").c_str(), 1LL << 40), 0);
  EXPECT_EQ(RunIn(dir.Path(), Tool("msgpost") + " --sender alice bob -- hello"), 1);
  EXPECT_EQ(ReadAll(dir.File("err")),
            "msgpost: cannot open the user list User.dat: too long for a user list (1099511627776 bytes; at most "
            "4096 records of 171 bytes); nothing sent\n");
  EXPECT_EQ(Messages(dir.File("B")).size(), 0u);
}

// A journal planted in BOB's store whose file name holds escape bytes (a
// title set, a cleared screen, a bell): its name reaches the report, but
// no control byte reaches the terminal; each shows as its PC character.
TEST(MsgPost, APlantedNameReachesNoTerminalRaw) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);
  MakeNetwork(dir);
  sharing::Journal journal;
  journal.files.push_back({"\x1b]0;owned\x07\x1b[2J\x9b" "31m", ~std::uint64_t{0}});
  const std::vector<std::uint8_t> bytes = sharing::EncodeJournal(journal);
  std::ofstream(dir.File("B/Message.JNL"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(RunIn(dir.Path(), Tool("msgpost") + " --sender alice bob alice -- hello"), 1);
  EXPECT_EQ(ReadAll(dir.File("out")), "delivered to ALICE\n");
  const std::string err = ReadAll(dir.File("err"));
  EXPECT_EQ(err.rfind("msgpost: not delivered to BOB: ", 0), 0u) << err;
  EXPECT_NE(err.find("\xE2\x86\x90]0;owned\xE2\x80\xA2\xE2\x86\x90[2J"), std::string::npos)
      << "ESC and BEL as their glyphs: " << err;
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
    const auto byte = static_cast<unsigned char>(err[i]);
    EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "control byte " << int{byte} << " at " << i << ": " << err;
  }
  EXPECT_EQ(err.back(), '\n');
  EXPECT_EQ(Messages(dir.File("B")).size(), 0u);
}

TEST(MsgPost, BadNamesTextAndArgumentsSendNothing) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);
  MakeNetwork(dir);
  struct Case {
    std::string args;
    int code;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"--sender alice bob dave -- hi", 1, "not delivered to DAVE: not in the user list"},
      {"--sender zed bob -- hi", 1, "the sender ZED is not in the user list"},
      {"--sender alice -- hi", 2, "needs at least one recipient"},
      {"bob -- hi", 2, "needs --sender NAME"},
      {"--sender alice bob --bogus -- hi", 2, "unknown option --bogus"},
      {"--sender alice bob -- 1 2 3 4 5", 2, "at most 4 lines"},
      {"--sender alice bob -- " + std::string(41, 'x'), 2, "line 1 has more than 40 characters"},
      {"--sender alice bob -- 'price 5 \xE2\x82\xAC'", 2, "line 1 holds \"\xE2\x82\xAC\" (U+20AC), which the PC"},
      {"--sender alice bob -- $'caf\\xe9'", 2, "line 1 holds the byte 0xE9, which is not UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunIn(dir.Path(), "bash -c \"" + Tool("msgpost") + " " + c.args + "\""), c.code) << c.args;
    EXPECT_NE(ReadAll(dir.File("err")).find(c.problem), std::string::npos) << c.args << ": " << ReadAll(dir.File("err"));
  }
  for (const char* store : {"A", "B", "C"}) EXPECT_TRUE(Messages(dir.File(store)).empty()) << store;
  // No user list at all.
  testsupport::TempDir empty;
  EXPECT_EQ(RunIn(empty.Path(), Tool("msgpost") + " --sender alice bob -- hi"), 1);
  EXPECT_NE(ReadAll(empty.File("err")).find("cannot open the user list"), std::string::npos);
}

TEST(MsgPost, Utf8TextIsStoredAsThePcCharacterSet) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);
  MakeNetwork(dir);
  ASSERT_EQ(RunIn(dir.Path(), Tool("msgpost") + " --sender alice bob -- 'caf\xC3\xA9 \xC2\xBD \xC3\xB1'"), 0)
      << ReadAll(dir.File("err"));
  const auto bob = Messages(dir.File("B"));
  ASSERT_EQ(bob.size(), 1u);
  // Upper case touches a..z only, as the desk's own upper-casing does.
  EXPECT_EQ(bob[0].Text.substr(0, 40), Padded("CAF\x82 \xAB \xA4", 40));
}

// The recipient's desk, running, beeps and shows the message that msgpost
// sent, its UTF-8 text drawn back as UTF-8.
TEST(MsgPost, TheRecipientsDeskShowsTheMessage) {
  testsupport::TempDir dir(testsupport::TempDir::Use::kEntered);
  MakeNetwork(dir);
  ASSERT_EQ(RunIn(dir.Path(), "'" + BinaryPath("menuprep") + "' --delay 20 menus/B"), 0);
  testsupport::PtyOptions options;
  options.argv = {BinaryPath("deskhall"), ".", "menus/B", "0", "0", "1", "1"};
  options.cwd = dir.Path();
  testsupport::PtySession bob(options);
  ASSERT_TRUE(bob.WaitForRow(2, "DESKHALL - BOB")) << bob.Screen();
  ASSERT_TRUE(bob.WaitForText("No Message!")) << bob.Screen();
  const int bells = bob.Bells();
  ASSERT_EQ(RunIn(dir.Path(), Tool("msgpost") + " --sender alice bob -- 'caf\xC3\xA9 at noon'"), 0)
      << ReadAll(dir.File("err"));
  EXPECT_TRUE(bob.WaitForText("ALICE", 20000)) << bob.Screen();
  EXPECT_TRUE(bob.WaitForText("CAF\xC3\xA9 AT NOON", 5000)) << bob.Screen();
  EXPECT_GT(bob.Bells(), bells);
  bob.SendKey("Esc");
  int status = -1;
  EXPECT_TRUE(bob.WaitExit(5000, &status));
}

}  // namespace

#endif  // DESKHALL_HAVE_VTERM
