#include "platform/file_system_traits.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr unsigned long kFuseKind = 0x65735546UL;

// The statfs kinds of network and FUSE file systems.
bool NetworkKind(long kind) {
  switch (static_cast<unsigned long>(kind) & 0xFFFFFFFFUL) {
    case kFuseKind:     // FUSE (MooseFS, GlusterFS, sshfs, fuseblk ...)
    case 0x00006969UL:  // NFS
    case 0x0000517BUL:  // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x01021997UL:  // 9P (v9fs)
    case 0x00C36400UL:  // Ceph
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // kAFS
    case 0x73757245UL:  // Coda
    case 0x0000564CUL:  // NCP
    case 0x7461636FUL:  // OCFS2
    case 0x01161970UL:  // GFS2
    case 0x0BD00BD0UL:  // Lustre
    case 0x20030528UL:  // OrangeFS
      return true;
    default:
      return false;
  }
}

bool HasOption(const std::string& options, const std::string& wanted) {
  std::stringstream in(options);
  std::string option;
  while (std::getline(in, option, ',')) {
    if (option == wanted) return true;
  }
  return false;
}

bool BeginsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Why the locks of a network or FUSE file system mounted as `mount` stay on
// this client: "" for the file systems known to carry them to the server.
std::string LocksStayBecause(const MountEntry& mount) {
  const std::string& type = mount.fsType;
  if (type == "fuse.sshfs" || (type == "fuse" && BeginsWith(mount.source, "sshfs#"))) return "sshfs";
  if (type == "fuse.smbnetfs") return "Samba through smbnetfs";
  if (type == "fuse.rclone" || (type == "fuse" && BeginsWith(mount.source, "rclone"))) return "rclone";
  if (type == "fuse.mfs" || type == "fuse.moosefs" || (type == "fuse" && BeginsWith(mount.source, "mfs#")))
    return std::string();
  if (type == "fuse.glusterfs") return std::string();
  if (type == "ceph" || type == "fuse.ceph" || type == "fuse.ceph-fuse") return std::string();
  // FUSE over a local block device (ntfs-3g, exfat): a local disk, which no
  // other client reaches.
  if (type == "fuseblk") return std::string();
  if (type == "nfs" || type == "nfs4") {
    if (HasOption(mount.superOptions, "nolock")) return "NFS mounted with nolock";
    // local_lock=flock keeps only flock() locks local; the lock files use
    // fcntl locks, which still reach the server.
    if (HasOption(mount.superOptions, "local_lock=posix")) return "NFS mounted with local_lock=posix";
    if (HasOption(mount.superOptions, "local_lock=all")) return "NFS mounted with local_lock=all";
    const bool version4 = type == "nfs4" || BeginsWith(mount.superOptions, "vers=4") ||
                          mount.superOptions.find(",vers=4") != std::string::npos;
    if (!version4) return "NFS before version 4";
    return std::string();
  }
  return type.empty() ? std::string("a network file system") : type;
}

// The translators of the GlusterFS client mounted at `mountPoint`, as its
// virtual .meta folder lists them; empty when it shows none.
std::vector<std::string> GlusterTranslators(const std::string& mountPoint) {
  std::vector<std::string> names;
  const std::string active = mountPoint + "/.meta/graphs/active";
  DIR* dir = ::opendir(active.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

// An option of one translator of the GlusterFS client mounted at
// `mountPoint`, as its .meta folder tells it ("" when it does not).
std::string GlusterOption(const std::string& mountPoint, const std::string& translator, const std::string& option) {
  std::ifstream in(mountPoint + "/.meta/graphs/active/" + translator + "/options/" + option);
  std::string value;
  if (!in || !std::getline(in, value)) return std::string();
  while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
  return value;
}

std::atomic<bool>& Forced() {
  static std::atomic<bool> forced{false};
  return forced;
}

// The directory's path free of symbolic links, for its line of the mount
// table: through the held descriptor where there is one.
std::string ResolvedPath(int dirFd, const std::string& directory) {
  char resolved[PATH_MAX];
  if (dirFd == AT_FDCWD) {
    if (::realpath(directory.c_str(), resolved) == nullptr) return std::string();
    return resolved;
  }
  const std::string link = "/proc/self/fd/" + std::to_string(dirFd);
  const ssize_t length = ::readlink(link.c_str(), resolved, sizeof resolved - 1);
  if (length <= 0) return std::string();
  return std::string(resolved, static_cast<std::size_t>(length));
}

// The line of the mount table that holds `path`; false when there is none
// or the table cannot be read.
bool MountOf(const std::string& path, MountEntry* holding) {
  if (path.empty() || path[0] != '/') return false;
  std::ifstream table("/proc/self/mountinfo");
  if (!table) return false;
  std::vector<MountEntry> mounts;
  std::string line;
  while (std::getline(table, line)) {
    MountEntry entry;
    if (ParseMountInfoLine(line, &entry)) mounts.push_back(entry);
  }
  const MountEntry* mount = MountHolding(mounts, path);
  if (mount == nullptr) return false;
  *holding = *mount;
  return true;
}

}  // namespace

std::vector<std::string> GlusterSettingsMissing(
    const std::vector<std::string>& translators,
    const std::function<std::string(const std::string&, const std::string&)>& optionOf) {
  const auto endsWith = [](const std::string& name, const std::string& end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  // Each cache by the end of its translator's name ("<volume>-md-cache")
  // and the volume option that leaves it out of the client.
  static const std::pair<const char*, const char*> kCaches[] = {
      {"-md-cache", "performance.stat-prefetch"},   {"-quick-read", "performance.quick-read"},
      {"-open-behind", "performance.open-behind"},  {"-write-behind", "performance.write-behind"},
      {"-io-cache", "performance.io-cache"},        {"-read-ahead", "performance.read-ahead"},
  };
  std::vector<std::string> missing;
  for (const auto& [suffix, option] : kCaches) {
    for (const std::string& name : translators) {
      if (endsWith(name, suffix)) {
        missing.push_back(std::string(option) + " off");
        break;
      }
    }
  }
  // The protocol clients ("<volume>-client-0", one a brick): each must
  // keep a locked descriptor from being reopened after a reconnect.
  for (const std::string& name : translators) {
    const std::size_t at = name.rfind("-client-");
    if (at == std::string::npos || at == 0 || name.size() == at + 8 ||
        name.find_first_not_of("0123456789", at + 8) != std::string::npos)
      continue;
    if (optionOf(name, "strict-locks") != "on") {
      missing.emplace_back("client.strict-locks on");
      break;
    }
  }
  return missing;
}

FileSystemTraits TraitsFrom(std::optional<long> kind, const MountEntry* mount) {
  FileSystemTraits traits;
  if (kind) traits.kind = static_cast<long>(static_cast<unsigned long>(*kind) & 0xFFFFFFFFUL);
  if (mount != nullptr) traits.mountType = mount->fsType;
  const bool local = kind && !NetworkKind(*kind);
  traits.mayCacheStalePages = !local;
  traits.lockMayBeLost = !local;
  traits.lateWriteErrors = !local;
  traits.watchWorks = local;
  if (local) {
    traits.stampRead = StampRead::kPlain;
  } else if (kind && (static_cast<unsigned long>(*kind) & 0xFFFFFFFFUL) == kFuseKind) {
    // The name's lookup goes to the server whenever the mount's entry time
    // is out, and its answer refreshes the attributes: asking for them
    // again would be a second request that sees nothing newer.
    traits.stampRead = StampRead::kFromLookup;
  } else {
    traits.stampRead = StampRead::kAskServer;
  }
  if (local) {
    traits.locksReachClients = true;
  } else if (mount != nullptr) {
    traits.locksStayBecause = LocksStayBecause(*mount);
    traits.locksReachClients = traits.locksStayBecause.empty();
  } else {
    // Nothing in the mount table says which one it is: nothing vouches for
    // its locks.
    traits.locksStayBecause = "a network file system";
  }
  return traits;
}

void TreatEveryFileSystemAsNetwork(bool network) { Forced() = network; }

FileSystemTraits AsTreatedNow(FileSystemTraits traits) {
  if (Forced()) {
    traits.lockMayBeLost = true;
    traits.lateWriteErrors = true;
  }
  return traits;
}

FileSystemTraits TraitsOf(int dirFd, const std::string& directory, std::uint64_t device) {
  static std::mutex mutex;
  static std::map<std::pair<std::uint64_t, std::string>, FileSystemTraits> known;
  const std::string name = directory.empty() ? std::string(".") : directory;
  const auto key = std::make_pair(device, name);
  FileSystemTraits traits;
  bool found = false;
  {
    const std::lock_guard<std::mutex> guard(mutex);
    const auto entry = known.find(key);
    if (entry != known.end()) {
      traits = entry->second;
      found = true;
    }
  }
  if (!found) {
    struct statfs fs {};
    int result;
    do {
      result = dirFd == AT_FDCWD ? ::statfs(name.c_str(), &fs) : ::fstatfs(dirFd, &fs);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      traits = TraitsFrom(std::nullopt, nullptr);
    } else {
      // The mount table is read only to judge a network file system (its
      // locks, the name its refusal gives): statfs alone answers for a local
      // disk, so a short-lived program on one reads no mount table.
      MountEntry mount;
      const long kind = static_cast<long>(fs.f_type);
      const bool mounted = NetworkKind(kind) && MountOf(ResolvedPath(dirFd, name), &mount);
      traits = TraitsFrom(kind, mounted ? &mount : nullptr);
      if (mounted && mount.fsType == "fuse.glusterfs")
        traits.glusterSettingsMissing =
            GlusterSettingsMissing(GlusterTranslators(mount.mountPoint), [&mount](const std::string& translator,
                                                                                 const std::string& option) {
              return GlusterOption(mount.mountPoint, translator, option);
            });
      const std::lock_guard<std::mutex> guard(mutex);
      known.emplace(key, traits);
      // The name's first judgement also answers a later ask without a
      // device (a watch, a stamp), as one made without it would have.
      if (device != 0) known.emplace(std::make_pair(std::uint64_t{0}, name), traits);
    }
  }
  return AsTreatedNow(std::move(traits));
}

}  // namespace platform
