// What the sender makes of the drop program's end: its exit code is the
// result, and a drop program killed before it answered is neither
// delivered nor refused, since it may have committed the message.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sharing/sync_setting.h"
#include "stores/message_drop.h"
#include "tests/support/temp_dir.h"

namespace messaging {
namespace {

TEST(DropAnswer, TheDropProgramsEndIsTheResult) {
  struct Case {
    const char* name;
    const char* script;
    stores::DeliveryResult expected;
    const char* told;  // a part of what the sender is told
  };
  const Case cases[] = {
      {"delivered", "cat >/dev/null; exit 0", stores::DeliveryResult::kDelivered, ""},
      {"refused with its words", "cat >/dev/null; echo 'msgdrop: not a user of this network'; exit 1",
       stores::DeliveryResult::kRefused, "not a user of this network"},
      {"busy", "cat >/dev/null; exit 75", stores::DeliveryResult::kLockBusy, ""},
      {"killed after reading", "cat >/dev/null; kill -KILL $$", stores::DeliveryResult::kUnconfirmed,
       "may have been delivered"},
  };
  const testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = dir.AbsolutePath() + "/drop.sh";
    {
      std::ofstream out(program, std::ios::trunc);
      out << "#!/bin/sh\n" << c.script << "\n";
    }
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    ASSERT_EQ(::setenv(stores::kDropProgramVariable, program.c_str(), 1), 0);
    std::string told;
    EXPECT_EQ(
        stores::DeliverThroughDrop(dir.AbsolutePath(), "BOB", stores::TypedLines{"HELLO", "", "", ""}, false, &told),
        c.expected);
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
  }
  ::unsetenv(stores::kDropProgramVariable);
}

// The drop program's environment is empty, so the workstation's sync
// setting reaches it as an argument, and only the workstation's: SYNC.ON
// it finds in the network itself. The user directory comes after "--", so
// that one that begins with '-' is no option.
TEST(DropAnswer, TheWorkstationsSyncSettingGoesWithTheArguments) {
  const testsupport::TempDir dir;
  const std::string program = dir.AbsolutePath() + "/drop.sh";
  const std::string said = dir.AbsolutePath() + "/arguments";
  {
    std::ofstream out(program, std::ios::trunc);
    out << "#!/bin/sh\ncat >/dev/null; echo \"$@\" > '" << said << "'; exit 0\n";
  }
  ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
  ASSERT_EQ(::setenv(stores::kDropProgramVariable, program.c_str(), 1), 0);
  struct Case {
    sharing::SyncPolicy policy;
    const char* arguments;
  };
  const Case cases[] = {
      {{false, false}, "-- -net BOB"},
      {{true, false}, "-- -net BOB"},
      {{false, true}, "--sync -- -net BOB"},
      {{true, true}, "--sync -- -net BOB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string told;
    // What stores::Deliver gives it of the network's policy.
    EXPECT_EQ(
        stores::DeliverThroughDrop("-net", "BOB", stores::TypedLines{"HELLO", "", "", ""}, c.policy.workstation, &told),
        stores::DeliveryResult::kDelivered);
    std::ifstream in(said);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), std::string(c.arguments) + "\n");
  }
  ::unsetenv(stores::kDropProgramVariable);
}

}  // namespace
}  // namespace messaging
