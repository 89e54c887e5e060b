// The user list is changed all or nothing. For every change userprep
// makes (a new list, adding, renaming, removing one user), each file call
// in turn fails (as with EIO and with a full disk), and the process is
// killed at each write and at each file call in turn; afterwards the old
// list or the new one is there whole, and the next change succeeds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "keyfiles/checker.h"
#include "keyfiles/engine.h"
#include "platform/file_system.h"
#include "platform/program_end.h"
#include "tests/tools/tools_fixture.h"
#include "tools/user_list.h"
#include "tools/user_list_editor.h"
#include "tools/user_list_maker.h"
#include "tools/user_list_writer.h"

namespace {

using tools_test::FileSize;
using tools_test::IndexEntries;
using tools_test::ListAnswers;

// Counts every file call and, once armed, fails the n-th (or ends the
// process there, as a kill would).
class CallFaultFileSystem final : public platform::FileSystem {
 public:
  enum class Action { kFail, kKill };
  enum class Which { kAnyCall, kWrite };

  void Arm(int n, Action action, Which which, platform::DosCode code) {
    remaining_ = n;
    action_ = action;
    which_ = which;
    code_ = code;
  }
  bool Tripped() const { return tripped_; }

  platform::DosCode OpenExisting(const std::string& path, std::unique_ptr<platform::File>* file) override {
    if (Trips(false)) return code_;
    std::unique_ptr<platform::File> inner;
    const platform::DosCode code = Inner().OpenExisting(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner));
    return code;
  }
  platform::DosCode CreateTruncate(const std::string& path, std::unique_ptr<platform::File>* file) override {
    if (Trips(false)) return code_;
    std::unique_ptr<platform::File> inner;
    const platform::DosCode code = Inner().CreateTruncate(path, &inner);
    if (code == platform::dos::kOk) *file = std::make_unique<FaultFile>(*this, std::move(inner));
    return code;
  }
  platform::DosCode Replace(const std::string& from, const std::string& to) override {
    return Trips(false) ? code_ : Inner().Replace(from, to);
  }
  platform::DosCode Remove(const std::string& path) override { return Trips(false) ? code_ : Inner().Remove(path); }

 private:
  static platform::FileSystem& Inner() { return platform::FileSystem::Posix(); }

  // True when this call is to fail; a kill ends the process here.
  bool Trips(bool isWrite) {
    if (remaining_ <= 0 || (which_ == Which::kWrite && !isWrite)) return false;
    if (--remaining_ != 0) return false;
    tripped_ = true;
    if (action_ == Action::kKill) ::_exit(137);
    return true;
  }

  class FaultFile final : public platform::File {
   public:
    FaultFile(CallFaultFileSystem& fs, std::unique_ptr<platform::File> inner) : fs_(fs), inner_(std::move(inner)) {}
    platform::DosCode ReadAt(std::uint64_t offset, void* buffer, std::size_t size, std::size_t* transferred) override {
      if (fs_.Trips(false)) {
        *transferred = 0;
        return fs_.code_;
      }
      return inner_->ReadAt(offset, buffer, size, transferred);
    }
    platform::DosCode WriteAt(std::uint64_t offset, const void* buffer, std::size_t size,
                              std::size_t* transferred) override {
      if (fs_.Trips(true)) {
        // A full disk takes part of the write; a failing one none of it.
        *transferred = 0;
        if (fs_.code_ == platform::DosCodeFromErrno(ENOSPC) && size > 1)
          (void)inner_->WriteAt(offset, buffer, size / 2, transferred);
        return fs_.code_;
      }
      return inner_->WriteAt(offset, buffer, size, transferred);
    }
    platform::DosCode Size(std::uint64_t* size) override {
      return fs_.Trips(false) ? fs_.code_ : inner_->Size(size);
    }
    platform::DosCode Commit() override { return fs_.Trips(false) ? fs_.code_ : inner_->Commit(); }
    platform::DosCode Close() override {
      const bool fails = fs_.Trips(false);
      const platform::DosCode code = inner_->Close();
      return fails ? fs_.code_ : code;
    }

   private:
    CallFaultFileSystem& fs_;
    std::unique_ptr<platform::File> inner_;
  };

  int remaining_ = 0;
  Action action_ = Action::kFail;
  Which which_ = Which::kAnyCall;
  platform::DosCode code_ = 0;
  bool tripped_ = false;
};

// What the desk sees of a list: the records in use and the keys.
struct ListView {
  std::vector<stores::UserRecord> records;
  std::vector<std::pair<std::string, keyfiles::DataRef>> keys;
  bool operator==(const ListView&) const = default;
};

// The list in the current directory read on the real files, or nothing
// when it is not there whole (a check fails, a file is missing).
std::optional<ListView> ReadWholeList() {
  keyfiles::KeyFilesInit();
  std::string problem;
  if (!keyfiles::CheckDataFile(stores::kUserDataName, 171, &problem)) return std::nullopt;
  if (!keyfiles::CheckIndex(stores::kUserIndexName, 16, false, &problem)) return std::nullopt;
  ListView view;
  if (!tools::ReadUserList(".", &view.records)) return std::nullopt;
  view.keys = IndexEntries(stores::kUserIndexName, 16, false);
  // Every key points at the record of its name.
  for (const auto& [key, ref] : view.keys) {
    if (ref < 1 || static_cast<std::size_t>(ref) > view.records.size()) return std::nullopt;
    if (stores::UserNameOf(view.records[static_cast<std::size_t>(ref - 1)].data()) != key) return std::nullopt;
  }
  return view;
}

struct Change {
  const char* name;
  std::function<bool(platform::FileSystem& files)> run;  // true when the change was made
};

bool Edited(const tools::EditOutcome& outcome) { return outcome.done; }

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"new list",
       [](platform::FileSystem& files) {
         ListAnswers a({"zoe", "", "carl"});
         return tools::MakeUserList(a, /*syncs=*/false, {}, files).written;
       }},
      {"add", [](platform::FileSystem& files) { return Edited(tools::AddUser("EVE", 0, /*syncs=*/false, files)); }},
      {"rename",
       [](platform::FileSystem& files) { return Edited(tools::RenameUser("BOB", "ROBERT", /*syncs=*/false, files)); }},
      {"remove",
       [](platform::FileSystem& files) { return Edited(tools::RemoveUser("ALICE", /*syncs=*/false, files)); }},
  };
  return changes;
}

// Runs the change with the file system armed; true when the change ran
// to its end without the fault being reached.
bool RunArmed(const Change& change, CallFaultFileSystem& fs) {
  keyfiles::KeyFilesInit();
  keyfiles::SetReportFileSystem(&fs);
  bool made = false;
  try {
    made = change.run(fs);
  } catch (const platform::ProgramEnd&) {  // the engine's fatal report
    made = false;
  }
  keyfiles::SetReportFileSystem(nullptr);
  return made && !fs.Tripped();
}

class UserListFaults : public tools_test::InTempDir {
 protected:
  // The list before each run: ALICE (A), BOB (B), DAVE (D), and no
  // leftovers beside it.
  void MakeOldList() {
    keyfiles::KeyFilesInit();
    (void)::unlink(tools::kNewUserDataName);
    (void)::unlink(tools::kNewUserIndexName);
    std::string problem;
    ASSERT_TRUE(tools::WriteUserList({stores::BuildUserRecord('A', "ALICE           ", "A"),
                                      stores::BuildUserRecord('B', "BOB             ", "B"),
                                      stores::BuildUserRecord('D', "DAVE            ", "D")},
                                     /*syncs=*/false, &problem))
        << problem;
  }
  // The change done once without faults: the list it makes.
  ListView NewList(const Change& change) {
    MakeOldList();
    EXPECT_TRUE(change.run(platform::FileSystem::Posix())) << change.name;
    const auto view = ReadWholeList();
    EXPECT_TRUE(view.has_value());
    return view.value_or(ListView{});
  }
  // After a fault: the next userprep run finishes or clears what was left,
  // the list is the old or the new one, whole, and a next change succeeds.
  void ExpectOldOrNewAndUsable(const ListView& oldList, const ListView& newList, const std::string& where) {
    keyfiles::KeyFilesInit();
    bool finished = false;
    std::string problem;
    ASSERT_TRUE(tools::RecoverUserList(/*syncs=*/false, &finished, &problem)) << where << ": " << problem;
    const auto view = ReadWholeList();
    ASSERT_TRUE(view.has_value()) << where << ": the list is not whole";
    EXPECT_TRUE(*view == oldList || *view == newList) << where << ": neither the old list nor the new one";
    EXPECT_EQ(FileSize(tools::kNewUserDataName), -1) << where;
    EXPECT_EQ(FileSize(tools::kNewUserIndexName), -1) << where;
    const tools::EditOutcome next = tools::AddUser("ZZ", 'H', /*syncs=*/false);
    EXPECT_TRUE(next.done) << where << ": the next change: " << next.failure;
  }
};

TEST_F(UserListFaults, EveryFailedFileCallLeavesTheOldOrTheNewList) {
  for (const Change& change : Changes()) {
    const ListView newList = NewList(change);
    MakeOldList();
    const auto oldList = ReadWholeList();
    ASSERT_TRUE(oldList.has_value());
    for (const int error : {EIO, ENOSPC}) {
      bool completed = false;
      for (int n = 1; n <= 400 && !completed; ++n) {
        const std::string where = std::string(change.name) + (error == EIO ? ", EIO" : ", ENOSPC") + " at call " +
                                  std::to_string(n);
        MakeOldList();
        CallFaultFileSystem fs;
        fs.Arm(n, CallFaultFileSystem::Action::kFail, CallFaultFileSystem::Which::kAnyCall,
               platform::DosCodeFromErrno(error));
        completed = RunArmed(change, fs);
        // Before any recovery: a failed change is told and leaves the list
        // whole; the one that completed left the new list.
        const auto view = ReadWholeList();
        ASSERT_TRUE(view.has_value()) << where << ": the list is not whole";
        if (completed) {
          EXPECT_EQ(*view, newList) << where;
        } else {
          EXPECT_TRUE(*view == *oldList || *view == newList) << where;
        }
        ExpectOldOrNewAndUsable(*oldList, newList, where);
      }
      EXPECT_TRUE(completed) << change.name << ": never completed";
    }
  }
}

// Runs the change in a child process that the file system ends at its
// n-th call or write; true when the child completed the change instead.
bool RunKilled(const Change& change, int n, CallFaultFileSystem::Which which) {
  const pid_t child = ::fork();
  if (child == 0) {
    CallFaultFileSystem fs;
    fs.Arm(n, CallFaultFileSystem::Action::kKill, which, 0);
    ::_exit(RunArmed(change, fs) ? 0 : 1);
  }
  EXPECT_GT(child, 0);
  int status = 0;
  // Bounded: a child that does not end in 10 s is stopped.
  for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 10) {
    if (waited > 10000) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the child did not end";
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(UserListFaults, KilledAtEveryWriteAndEveryCall) {
  for (const Change& change : Changes()) {
    const ListView newList = NewList(change);
    MakeOldList();
    const auto oldList = ReadWholeList();
    ASSERT_TRUE(oldList.has_value());
    for (const auto which : {CallFaultFileSystem::Which::kWrite, CallFaultFileSystem::Which::kAnyCall}) {
      bool completed = false;
      for (int n = 1; n <= 400 && !completed; ++n) {
        const std::string where = std::string(change.name) +
                                  (which == CallFaultFileSystem::Which::kWrite ? ", killed at write " : ", killed at call ") +
                                  std::to_string(n);
        MakeOldList();
        completed = RunKilled(change, n, which);
        if (which == CallFaultFileSystem::Which::kWrite) {
          // Writes go to the new files only: the list itself is whole even
          // before the next run clears them.
          const auto view = ReadWholeList();
          ASSERT_TRUE(view.has_value()) << where << ": the list is not whole";
          EXPECT_TRUE(*view == *oldList || *view == newList) << where;
        }
        ExpectOldOrNewAndUsable(*oldList, newList, where);
      }
      EXPECT_TRUE(completed) << change.name << ": never completed";
    }
  }
}

}  // namespace
