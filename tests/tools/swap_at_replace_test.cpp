// A hostile member swaps a link or a directory in at the very moment a
// repair or userprep puts a new file in place (made to happen by a hook in
// the file system the programs use, run as the other account): the
// administrator who runs them has no byte outside the user directory
// changed, nothing made there, and the new file lands in the network.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "keyfiles/engine.h"
#include "platform/file_system.h"
#include "stores/user_record.h"
#include "tests/support/network_accounts.h"
#include "tests/support/temp_dir.h"
#include "stores/message_store.h"
#include "tools/message_store_setup.h"
#include "tools/network_check.h"
#include "tools/user_list_writer.h"

namespace tools_test {
namespace {

using testsupport::kHostile;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Passes every call on to the real files; runs `hook` once, just before the
// first new file or replacement whose name ends with `at`.
class HookAtFileSystem final : public platform::FileSystem {
 public:
  HookAtFileSystem(std::string at, std::function<void()> hook) : at_(std::move(at)), hook_(std::move(hook)) {}
  bool Ran() const { return !hook_; }

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return inner_.OpenExisting(path, file);
  }
  platform::DosCode OpenExistingReadOnly(const std::string& path, std::unique_ptr<platform::File>* file) override {
    return inner_.OpenExistingReadOnly(path, file);
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    Hook(path);
    return inner_.CreateTruncate(path, file);
  }
  platform::DosCode CreateNew(const std::string& path, std::unique_ptr<platform::File>* file) override {
    Hook(path);
    return inner_.CreateNew(path, file);
  }
  platform::DosCode Replace(const std::string& from, const std::string& to) override {
    Hook(to);
    return inner_.Replace(from, to);
  }
  platform::DosCode ReplaceRefusingLink(const std::string& from, const std::string& to) override {
    Hook(to);
    return inner_.ReplaceRefusingLink(from, to);
  }
  bool IsSymbolicLink(const std::string& path) override { return inner_.IsSymbolicLink(path); }
  platform::DosCode RenameOver(const std::string& from, const std::string& to) override {
    return inner_.RenameOver(from, to);
  }
  platform::DosCode Remove(const std::string& path) override { return inner_.Remove(path); }
  platform::DosCode SyncDirectoryOf(const std::string& path) override { return inner_.SyncDirectoryOf(path); }

 private:
  void Hook(const std::string& name) {
    if (hook_ && name.size() >= at_.size() && name.compare(name.size() - at_.size(), at_.size(), at_) == 0)
      std::exchange(hook_, nullptr)();
  }
  platform::FileSystem& inner_ = platform::FileSystem::Posix();
  std::string at_;
  std::function<void()> hook_;
};

class SwapAtReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    net_ = dir_.File("net");
    const std::string why = testsupport::MakeNetworkForAccounts(dir_.Path(), net_);
    if (!why.empty()) GTEST_SKIP() << why;
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    previous_ = cwd;
    ASSERT_EQ(::chdir(net_.c_str()), 0);
    entered_ = true;
    // The administrator's private file: 0600 in a 0700 directory.
    admin_ = dir_.File("admin");
    ASSERT_EQ(::mkdir(admin_.c_str(), 0700), 0);
    keys_ = admin_ + "/authorized_keys";
    { std::ofstream(keys_) << "ssh-ed25519 AAAA admin\n"; }
    ASSERT_EQ(::chmod(keys_.c_str(), 0600), 0);
    keyfiles::KeyFilesInit();
    tools::SetLockWaitMs(0);
  }
  void TearDown() override {
    keyfiles::SetReportFileSystem(nullptr);
    tools::SetLockWaitMs(tools::kLockWaitMs);
    if (entered_) (void)::chdir(previous_.c_str());
  }

  // The administrator's directory as it was: the one file, its bytes and
  // its mode.
  void ExpectAdminUntouched() {
    EXPECT_EQ(ReadText(keys_), "ssh-ed25519 AAAA admin\n");
    struct stat st {};
    ASSERT_EQ(::lstat(keys_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(admin_)) ++entries;
    EXPECT_EQ(entries, 1);
  }

  // As the hostile member: `name` moved aside and a symbolic link to
  // `target` put in its place.
  static void SwapForLink(const std::string& name, const std::string& target) {
    EXPECT_TRUE(testsupport::RunAs(kHostile, [&] {
      return ::rename(name.c_str(), (name + ".old").c_str()) == 0 && ::symlink(target.c_str(), name.c_str()) == 0;
    }));
  }

  static std::vector<stores::UserRecord> Users() {
    return {stores::BuildUserRecord('A', "ALICE           ", "A"),
            stores::BuildUserRecord('B', "BOB             ", "B")};
  }

  testsupport::TempDir dir_;
  std::string net_, admin_, keys_, previous_;
  bool entered_ = false;
};

// deskcheck --repair rebuilding BOB's damaged store (a partial record at
// its end): the store directory swapped for a link to the administrator's
// directory when the repair makes its new file, or the data file swapped
// for a link to the administrator's file just before the new one takes its
// place.
TEST_F(SwapAtReplace, DeskcheckRepairWritesOnlyIntoTheHeldStore) {
  const struct {
    const char* what;
    const char* at;
    std::function<void()> swap;
    const char* store;  // where the repaired store is afterwards
  } cases[] = {
      {"the store directory", ".RPD", [this] { SwapForLink("B", admin_); }, "B.old"},
      {"the data file", "Message.dat",
       [this] { SwapForLink("B/Message.dat", keys_); }, "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string problem;
    ASSERT_TRUE(tools::WriteUserList(Users(), /*syncs=*/false, &problem)) << problem;
    ASSERT_EQ(tools::EnsureMessageStore("B", /*syncs=*/false, &problem), tools::StoreSetup::kCreated) << problem;
    { std::ofstream("B/Message.dat", std::ios::app | std::ios::binary) << std::string(100, 'x'); }
    ASSERT_EQ(std::system(("chgrp -R " + std::to_string(testsupport::kNetworkGroup) + " B && chmod -R g+w B").c_str()), 0);
    HookAtFileSystem hook(c.at, c.swap);
    keyfiles::SetReportFileSystem(&hook);
    {
      const auto store = stores::OpenStoreDirectory(".", "B");
      ASSERT_NE(store, nullptr);
      (void)tools::CheckMessageStore(store->Name(), "B", true, /*syncs=*/false, hook);
    }
    keyfiles::SetReportFileSystem(nullptr);
    EXPECT_TRUE(hook.Ran());
    ExpectAdminUntouched();
    EXPECT_EQ(std::filesystem::file_size(std::string(c.store) + "/Message.dat") % 224, 0u);
    std::filesystem::remove_all("B");
    std::filesystem::remove_all("B.old");
  }
}

// The whole network check as deskcheck --repair runs it, the store held by
// the check: the directory swap lands nowhere outside either.
TEST_F(SwapAtReplace, TheNetworkRepairKeepsToTheHeldDirectories) {
  std::string problem;
  ASSERT_TRUE(tools::WriteUserList(Users(), /*syncs=*/false, &problem)) << problem;
  ASSERT_EQ(tools::EnsureMessageStore("A", /*syncs=*/false, &problem), tools::StoreSetup::kCreated) << problem;
  ASSERT_EQ(tools::EnsureMessageStore("B", /*syncs=*/false, &problem), tools::StoreSetup::kCreated) << problem;
  { std::ofstream("B/Message.dat", std::ios::app | std::ios::binary) << std::string(100, 'x'); }
  ASSERT_EQ(std::system(("chgrp -R " + std::to_string(testsupport::kNetworkGroup) + " A B && chmod -R g+w A B").c_str()), 0);
  HookAtFileSystem hook("B/Message.RPD", [&] { SwapForLink("B", admin_); });
  keyfiles::SetReportFileSystem(&hook);
  const tools::NetworkReport network = tools::CheckNetwork(".", true, /*syncs=*/false, hook);
  keyfiles::SetReportFileSystem(nullptr);
  EXPECT_TRUE(hook.Ran());
  ExpectAdminUntouched();
  EXPECT_EQ(std::filesystem::file_size("B.old/Message.dat") % 224, 0u);
  ASSERT_EQ(network.files.size(), 3u);
  EXPECT_EQ(network.files[2].state, tools::FileState::kRepaired);
}

// userprep putting the new user list in place: User.dat swapped for a link
// to the administrator's file between the check for links and the
// replacement, or the network directory swapped for a link to the
// administrator's directory (userprep works in its current directory,
// which the process holds).
TEST_F(SwapAtReplace, UserprepReplacesOnlyItsOwnNames) {
  std::string problem;
  ASSERT_TRUE(tools::WriteUserList(Users(), /*syncs=*/false, &problem)) << problem;
  ASSERT_EQ(std::system(("chgrp " + std::to_string(testsupport::kNetworkGroup) + " User.dat User.nx1").c_str()), 0);
  {
    // The link is found at the replacement itself: the change is refused,
    // and nothing is written through the link.
    HookAtFileSystem hook("User.dat", [&] { SwapForLink("User.dat", keys_); });
    keyfiles::SetReportFileSystem(&hook);
    const bool written = tools::WriteUserList(Users(), /*syncs=*/false, &problem, tools::LastSync::kMade, hook);
    keyfiles::SetReportFileSystem(nullptr);
    EXPECT_TRUE(hook.Ran());
    EXPECT_FALSE(written);
    EXPECT_NE(problem.find("cannot put the new User.dat in place"), std::string::npos) << problem;
    ExpectAdminUntouched();
    std::filesystem::remove("User.dat");
    std::filesystem::rename("User.dat.old", "User.dat");
  }
  {
    // Swapped after the replacement's own look: the rename replaces the
    // link itself.
    ASSERT_EQ(::symlink(keys_.c_str(), "User.dat.link"), 0);
    platform::FileSystem& files = platform::FileSystem::Posix();
    std::unique_ptr<platform::File> file;
    ASSERT_EQ(files.CreateNew("User.new", &file), platform::dos::kOk);
    ASSERT_EQ(platform::WriteWhole(*file, 0, "new list", 8), platform::dos::kOk);
    file.reset();
    std::filesystem::rename("User.dat.link", "User.dat");
    EXPECT_EQ(files.Replace("User.new", "User.dat"), platform::dos::kOk);
    struct stat st {};
    ASSERT_EQ(::lstat("User.dat", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadText("User.dat"), "new list");
    ExpectAdminUntouched();
    ASSERT_TRUE(tools::WriteUserList(Users(), /*syncs=*/false, &problem)) << problem;
  }
  {
    // The user directory in a network directory the member may write.
    const std::string users = net_ + "/users";
    ASSERT_EQ(::mkdir(users.c_str(), 02770), 0);
    ASSERT_EQ(::chown(users.c_str(), 0, testsupport::kNetworkGroup), 0);
    ASSERT_EQ(::chdir(users.c_str()), 0);
    HookAtFileSystem hook("User.dat", [&] { SwapForLink(users, admin_); });
    keyfiles::SetReportFileSystem(&hook);
    const bool written = tools::WriteUserList(Users(), /*syncs=*/false, &problem, tools::LastSync::kMade, hook);
    keyfiles::SetReportFileSystem(nullptr);
    EXPECT_TRUE(hook.Ran());
    EXPECT_TRUE(written) << problem;
    ExpectAdminUntouched();
    EXPECT_EQ(std::filesystem::file_size(users + ".old/User.dat") % stores::user_record::kSize, 0u);
  }
}

}  // namespace
}  // namespace tools_test
