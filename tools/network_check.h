// deskcheck's work: checks the shared files of a network's user directory
// (the user list, each user's message store as the list names it, each
// station file that a menu file names) and, when asked, repairs them.
//
// A file is checked under its lock, as the desks change it: a check never
// reads a change half done, a repair never races a delivery. A journal
// left by a change cut short is rolled back (or removed) by the repair
// itself, as the next desk would. A repair keeps every record in use byte
// for byte: it writes a new header and free chain for the data file and a
// new index built from the records in use (their keys from their fields),
// each new file written beside the old one and put in its place in one
// step (synced first with the sync setting, the directory after); then it
// renews the file's change stamp, so that the desks reload. A record in use
// is one whose status is 0, unless the free chain reaches it and the sound
// index gives it no key: a deleted message with a damaged link never comes
// back.
// The check compares every key with the key its record's fields give.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tools {

enum class FileState {
  kClean,       // passed every check
  kRepaired,    // damaged, and repaired: passes every check now
  kDamaged,     // damaged, not repaired (not asked to, or could not)
  kNotChecked,  // could not be checked: it does not open here (the cause
                // named), locked by another workstation, a change in flight
  kMissing,     // a station a menu names that is not there (not damage)
  kNotShared,   // members cannot share it (group_check.h): the network's
                // group cannot write it, it is not in that group, everyone
                // may write it
  kOutside,     // a station a menu names outside the user directory: not opened (not damage)
};

struct FileReport {
  std::string name;   // as shown: relative to the user directory where it lies there
  FileState state = FileState::kClean;
  std::string summary;             // the one-line finding
  std::vector<std::string> notes;  // what the repair did, further findings
  bool journalSetAside = false;    // a journal that could not be rolled back was put aside
};

struct NetworkReport {
  std::vector<FileReport> files;
  // 0 every file clean, 1 damage found and all of it repaired, 2 damage
  // left (found without --repair, or beyond repair), 3 a file not checked
  // (and no damage left), 4 members cannot share a file or directory (and
  // every file was checked, no damage left).
  int ExitCode() const;
};

inline constexpr int kExitSound = 0;
inline constexpr int kExitRepaired = 1;
inline constexpr int kExitDamageLeft = 2;
inline constexpr int kExitNotChecked = 3;
inline constexpr int kExitNotShared = 4;

// How long a check waits for a file's lock before it leaves the file
// unchecked, in milliseconds.
inline constexpr int kLockWaitMs = 3000;
// Sets that wait (tests use 0: one round of immediate attempts).
void SetLockWaitMs(int ms);

// Checks (and with `repair` repairs) every file of the network in
// `userDir`, the keyed-file engine started. A repair follows `syncs`, the
// sync setting of the network as the program opened it (stores::Network).
// Every file is reached through `fs` (the network's, a test's), as in the
// parts below.
NetworkReport CheckNetwork(const std::string& userDir, bool repair, bool syncs,
                           platform::FileSystem& fs = platform::FileSystem::Posix());

// The parts, each on one file (paths as the program opens them, `shown` as
// the report names them).
FileReport CheckUserList(const std::string& userDir, bool repair, bool syncs,
                         platform::FileSystem& fs = platform::FileSystem::Posix());
FileReport CheckMessageStore(const std::string& messageDir, const std::string& shown, bool repair, bool syncs,
                             platform::FileSystem& fs = platform::FileSystem::Posix());
// A station is repaired only where `repairRefused` is empty (else it is the
// reason given).
FileReport CheckStationFile(const std::string& path, const std::string& shown, bool repair, bool syncs,
                            const std::string& repairRefused = "",
                            platform::FileSystem& fs = platform::FileSystem::Posix());

// The station files named by the station lists of the menu files ("MM.DAT",
// any case) in `userDir` and its subdirectories two levels down, as the
// desks name them (relative names are relative to the user directory), each
// once, in the order found.
std::vector<std::string> StationsOfMenus(const std::string& userDir,
                                         platform::FileSystem& fs = platform::FileSystem::Posix());

// The report lines of one file: "<name>: <summary>", then each note
// indented by two blanks.
std::vector<std::string> ReportLines(const FileReport& report);

}  // namespace tools
