// The network as a program opens it: its mode, its sync policy read once,
// its file system's traits and the refusal they give.
#include "stores/network.h"

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/beneath.h"
#include "platform/file_system.h"
#include "platform/stamp_status.h"
#include "tests/support/temp_dir.h"

namespace stores {
namespace {

class NetworkTest : public ::testing::Test {
 protected:
  ~NetworkTest() override { ::unsetenv(sharing::kSyncEnvironmentName); }
  void Make(const std::string& name) { std::ofstream(dir_.File(name)).put('\n'); }

  testsupport::TempDir dir_;
};

// SYNC.ON and the workstation's setting are read once, at the open: the
// changes of the program follow that policy, whatever comes later; a
// caller's explicit setting stands for the environment.
TEST_F(NetworkTest, TheSyncPolicyIsReadOnceAtTheOpen) {
  struct Case {
    const char* name;
    const char* switchFile;   // in the user directory, or null
    const char* environment;  // DESKHALL_SYNC, or null
    std::optional<bool> passed;
    sharing::SyncPolicy expected;
  };
  const Case cases[] = {
      {"nothing", nullptr, nullptr, std::nullopt, {false, false}},
      {"network file", "SYNC.ON", nullptr, std::nullopt, {true, false}},
      {"network file in lower case", "sync.on", nullptr, std::nullopt, {true, false}},
      {"environment", nullptr, "1", std::nullopt, {false, true}},
      {"environment off", nullptr, "0", std::nullopt, {false, false}},
      {"passed on", nullptr, nullptr, true, {false, true}},
      {"passed off, environment on", nullptr, "1", false, {false, false}},
      {"network file, passed off", "SYNC.ON", nullptr, false, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.switchFile != nullptr) Make(c.switchFile);
    if (c.environment != nullptr) ::setenv(sharing::kSyncEnvironmentName, c.environment, 1);
    const auto network = Network::Open(platform::FileSystem::Posix(), dir_.Path(), Network::Options{c.passed});
    EXPECT_EQ(network->Sync(), c.expected);
    // Later changes of the switches do not reach the opened network.
    Make("SYNC.ON");
    ::setenv(sharing::kSyncEnvironmentName, "1", 1);
    EXPECT_EQ(network->Sync(), c.expected);
    std::remove(dir_.File("SYNC.ON").c_str());
    std::remove(dir_.File("sync.on").c_str());
    ::unsetenv(sharing::kSyncEnvironmentName);
  }
}

TEST_F(NetworkTest, KnowsItsModeAndHoldsItsDirectory) {
  {
    const auto network = Network::Open(platform::FileSystem::Posix(), dir_.Path());
    EXPECT_TRUE(network->Held());
    EXPECT_EQ(network->Mode(), NetworkMode::kShared);
    stores::AccountMap map;
    std::string problem;
    EXPECT_FALSE(network->ReadAccountMap(&map, &problem));
    EXPECT_EQ(network->UserDir(), dir_.Path());
    EXPECT_EQ(&network->Files(), &platform::FileSystem::Posix());
  }
  Make(stores::kAccountMapName);
  const auto network = Network::Open(platform::FileSystem::Posix(), dir_.Path());
  EXPECT_TRUE(network->IsPrivate());
  stores::AccountMap map;
  std::string problem;
  // A map this test made is not the administrator's: not trusted.
  EXPECT_FALSE(network->ReadAccountMap(&map, &problem));
  EXPECT_FALSE(problem.empty());
}

// A directory that is not there opens as a network nonetheless, so that
// the program's first open names the problem; it refuses nothing, and its
// traits are never those of a local disk.
TEST_F(NetworkTest, AMissingDirectoryIsNoRefusal) {
  const auto network = Network::Open(platform::FileSystem::Posix(), dir_.File("missing"));
  EXPECT_FALSE(network->Held());
  EXPECT_EQ(network->SharingRefusal(), "");
  EXPECT_TRUE(network->Traits().lockMayBeLost);
  EXPECT_EQ(network->Mode(), NetworkMode::kShared);
}

TEST_F(NetworkTest, TheTraitsAreThoseOfItsDirectory) {
  const auto network = Network::Open(platform::FileSystem::Posix(), dir_.Path());
  const auto held = platform::DirectoryDescriptor::Open(dir_.Path());
  ASSERT_NE(held, nullptr);
  const platform::FileSystemTraits& traits = held->Traits();
  EXPECT_EQ(network->Traits().kind, traits.kind);
  EXPECT_EQ(network->Traits().locksReachClients, traits.locksReachClients);
  EXPECT_EQ(network->SharingRefusal().empty(), traits.locksReachClients);
  // The held directories of the platform carry the same record.
  const auto handle = platform::DirectoryHandle::Hold(dir_.Path());
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->Traits().kind, traits.kind);
  EXPECT_EQ(handle->Traits().lateWriteErrors, traits.lateWriteErrors);
  const auto stamps = platform::StampDirectory::Hold(dir_.Path());
  ASSERT_NE(stamps, nullptr);
  EXPECT_EQ(stamps->Traits().stampRead, traits.stampRead);
}

}  // namespace
}  // namespace stores
