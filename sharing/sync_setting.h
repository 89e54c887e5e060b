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
//     workstation.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace sharing {

inline constexpr char kNetworkSyncFileName[] = "SYNC.ON";
inline constexpr char kSyncEnvironmentName[] = "DESKHALL_SYNC";

// Looks for SYNC.ON in `userDir` through `fs` and keeps the answer for
// SyncSetting; a later call (another user directory) replaces it.
void ReadNetworkSyncSetting(platform::FileSystem& fs, const std::string& userDir);

// Whether the network's setting was found on.
bool NetworkSyncOn();

// The network's setting or the environment's.
bool SyncSetting();

}  // namespace sharing
