// A network as a program opens it, once, before it reads or changes any of
// its files: one object for the user directory (the shared directory of
// User.dat) that holds the directory's descriptor and knows what every
// program must know of the network alike:
//   - its mode: shared, or private with its account map (private_network.h);
//   - its sync policy (sharing/sync_setting.h): SYNC.ON in the directory and
//     the workstation's setting, read once and handed (Sync()) with its
//     file system (Files()) to every change the program makes;
//   - its file system's traits (platform/file_system_traits.h), and with
//     them whether shared files may be changed there at all.
// Every program (the desk, msgpost, newspost, msgdrop, userprep, newsprep,
// menuprep, deskcheck) opens its network here and asks it; none reads the
// sync setting, the mode or the kind of file system on its own.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/directory_descriptor.h"
#include "platform/file_system.h"
#include "platform/file_system_traits.h"
#include "sharing/sync_setting.h"
#include "stores/private_network.h"

namespace stores {

enum class NetworkMode { kShared, kPrivate };

class Network {
 public:
  struct Options {
    // The workstation's sync setting as its caller passed it on (the drop
    // program, whose environment is empty); nothing: DESKHALL_SYNC.
    std::optional<bool> workstationSync;
  };

  // Opens the network whose user directory is `userDir` (as the program
  // names it; "" is "."), looking for SYNC.ON through `fs`. A directory
  // that is not there still gives a network (shared, its traits those of a
  // network file system, nothing refused), so that the program's first
  // open of a file in it names the problem as it always has.
  static std::unique_ptr<Network> Open(platform::FileSystem& fs, const std::string& userDir, Options options);
  static std::unique_ptr<Network> Open(platform::FileSystem& fs, const std::string& userDir) {
    return Open(fs, userDir, Options{});
  }

  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  const std::string& UserDir() const { return userDir_; }
  // The file system the network's files are reached through (the one it
  // was opened with: the machine's, or a test's).
  platform::FileSystem& Files() const { return *files_; }
  // Whether the directory is held (it was a directory when it opened).
  bool Held() const { return directory_ != nullptr; }

  NetworkMode Mode() const { return mode_; }
  bool IsPrivate() const { return mode_ == NetworkMode::kPrivate; }
  // The account map as the drop program trusts it (ReadTrustedAccountMap):
  // false with the problem, also for a shared network.
  bool ReadAccountMap(stores::AccountMap* map, std::string* problem) const;

  const sharing::SyncPolicy& Sync() const { return sync_; }
  const platform::FileSystemTraits& Traits() const { return traits_; }

  // Why no shared file of this network may be changed from here: its file
  // system keeps file locks on each client (platform/shared_file_system.h);
  // "" when they reach the other workstations, when
  // DESKHALL_SINGLE_WORKSTATION=1, or when the directory is not there.
  std::string SharingRefusal() const;

 private:
  Network() = default;

  std::string userDir_;
  platform::FileSystem* files_ = nullptr;
  std::unique_ptr<platform::DirectoryDescriptor> directory_;
  NetworkMode mode_ = NetworkMode::kShared;
  sharing::SyncPolicy sync_;
  platform::FileSystemTraits traits_;
};

}  // namespace stores
