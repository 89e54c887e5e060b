// Whether the changes of shared files are synced to the disk.
//
// By default nothing is synced: a change survives a killed program, an I/O
// error and a full disk (the rollback journal), not a power cut or the
// crash of a file server. With the setting on, the journal (and its
// directory entry) reaches the disk before the first byte of a data or
// index file is overwritten, and the changed files reach it before the
// journal goes (the commit); every change then waits for the disk.
//
// The setting is on when
//   - the file SYNC.ON (any case, any content) is in the network's user
//     directory, the shared directory of User.dat: for every workstation
//     of the network, read when a program starts; or
//   - the environment variable DESKHALL_SYNC is 1 (or yes, on): for one
//     workstation. The drop program of a private network, whose
//     environment is empty, is given it by its caller (msgdrop --sync).
#pragma once

#include <string>

#include "platform/file_system.h"

namespace sharing {

inline constexpr char kNetworkSyncFileName[] = "SYNC.ON";
inline constexpr char kSyncEnvironmentName[] = "DESKHALL_SYNC";

// The setting of one network as a program opened it: read once, when the
// program opens its network (stores/network.h), and handed to every change
// the program makes from then on (a program without a network, a
// benchmark, gives its own).
struct SyncPolicy {
  bool network = false;      // SYNC.ON in the user directory
  bool workstation = false;  // DESKHALL_SYNC, or what the caller passed on
  bool On() const { return network || workstation; }
  bool operator==(const SyncPolicy&) const = default;
};

// Whether SYNC.ON (any case) is in `userDir`, looked for through `fs`.
bool NetworkSyncFileIn(platform::FileSystem& fs, const std::string& userDir);

// Whether this workstation's environment asks for syncs (DESKHALL_SYNC).
bool WorkstationSyncOn();

// The policy of the network in `userDir`: its SYNC.ON, and the
// workstation's setting `workstation`.
SyncPolicy ReadSyncPolicy(platform::FileSystem& fs, const std::string& userDir, bool workstation);

}  // namespace sharing
