// The mount table rule: which file systems keep locks on each client, which
// mount holds a directory, and the refusal's override.
#include "platform/shared_file_system.h"
#include "platform/file_system_traits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

constexpr long kFuse = 0x65735546;
constexpr long kNfs = 0x6969;
constexpr long kCeph = 0x00C36400;
constexpr long kCifs = static_cast<long>(0xFF534D42UL);
constexpr long kExt4 = 0xEF53;

struct Case {
  long kind;  // statfs f_type
  const char* line;
  const char* expectedWhy;  // "" = locks reach the other clients
};

// Only the file systems known to carry locks between clients are trusted;
// every other network or FUSE one is told by name.
TEST(SharedFileSystem, JudgesEachKindOfMount) {
  const Case cases[] = {
      {kFuse, "36 25 0:32 / /srv/net rw,nosuid,nodev,relatime shared:1 - fuse.sshfs alice@host:/srv rw,user_id=0,group_id=0",
       "sshfs"},
      {kFuse, "40 25 0:33 / /mnt/smb rw,relatime - fuse.smbnetfs smbnetfs rw,user_id=1000,group_id=1000",
       "Samba through smbnetfs"},
      {kFuse, "41 25 0:34 / /mnt/old rw - fuse sshfs#bob@host:/ rw,user_id=0", "sshfs"},
      {kFuse, "51 25 0:43 / /mnt/rc rw,nosuid,nodev - fuse.rclone sftpserver: rw,user_id=0,group_id=0", "rclone"},
      {kFuse, "52 25 0:44 / /mnt/other rw - fuse.somefs somefs rw,user_id=0", "fuse.somefs"},
      {kNfs, "42 25 0:35 / /mnt/nfs rw,relatime - nfs srv:/export rw,vers=3,rsize=1048576,nolock,proto=tcp,local_lock=all",
       "NFS mounted with nolock"},
      {kNfs, "43 25 0:36 / /mnt/nfs4 rw,relatime - nfs4 srv:/ rw,vers=4.2,local_lock=posix,addr=10.0.0.1",
       "NFS mounted with local_lock=posix"},
      {kNfs, "44 25 0:37 / /mnt/nfsall rw - nfs srv:/e rw,vers=3,local_lock=all", "NFS mounted with local_lock=all"},
      {kNfs, "46 25 0:39 / /mnt/nfsflock rw - nfs srv:/e rw,vers=3,local_lock=flock", "NFS before version 4"},
      {kCifs, "53 25 0:45 / /mnt/cifs rw - cifs //srv/share rw,vers=3.0", "cifs"},
      // Locks that do reach the other clients.
      {kNfs, "45 25 0:38 / /mnt/nfsok rw - nfs4 srv:/ rw,vers=4.2,local_lock=none,addr=10.0.0.1", ""},
      {kNfs, "54 25 0:46 / /mnt/nfs41 rw - nfs srv:/ rw,vers=4.1,local_lock=none", ""},
      {kFuse, "47 25 0:40 / /mnt/mfs rw,relatime - fuse mfs#10.0.0.1:9421 rw,user_id=0,allow_other", ""},
      {kFuse, "55 25 0:47 / /mnt/mfs3 rw,relatime - fuse.mfs mfs#10.0.0.1:9421 rw,user_id=0,allow_other", ""},
      {kFuse, "48 25 0:41 / /mnt/g rw,relatime - fuse.glusterfs 10.0.0.1:vol rw,default_permissions,allow_other", ""},
      {kFuse, "56 25 0:48 / /mnt/ceph rw - fuse.ceph-fuse ceph-fuse rw,user_id=0,allow_other", ""},
      {kCeph, "57 25 0:49 / /mnt/kceph rw - ceph 10.0.0.1:/ rw,name=admin", ""},
      {kExt4, "49 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw,errors=remount-ro", ""},
      // "nolock" only as a part of another option's value is no nolock.
      {kNfs, "50 25 0:42 / /mnt/x rw - nfs4 srv:/e rw,vers=4.2,sec=nolockish", ""},
  };
  for (const Case& c : cases) {
    MountEntry entry;
    ASSERT_TRUE(ParseMountInfoLine(c.line, &entry)) << c.line;
    const FileSystemTraits traits = TraitsFrom(c.kind, &entry);
    EXPECT_EQ(traits.locksStayBecause, c.expectedWhy) << c.line;
    EXPECT_EQ(traits.locksReachClients, std::string(c.expectedWhy).empty()) << c.line;
    const std::string refusal = SharedFileSystemRefusalFor("/net", traits);
    EXPECT_EQ(refusal.empty(), traits.locksReachClients) << c.line;
    if (!refusal.empty()) {
      EXPECT_NE(refusal.find(c.expectedWhy), std::string::npos) << refusal;
    }
  }
}

// What the other decisions read of the record, by kind: a local disk needs
// none of the network's checks; a kind that cannot be told, or a network
// file system missing from the mount table, is never taken for local.
TEST(SharedFileSystem, TraitsFollowTheKind) {
  struct KindCase {
    std::optional<long> kind;
    bool network;
    StampRead stampRead;
    bool locksReachClients;
  };
  const KindCase cases[] = {
      {kExt4, false, StampRead::kPlain, true},
      {0x01021994, false, StampRead::kPlain, true},  // tmpfs
      {kFuse, true, StampRead::kFromLookup, false},
      {kNfs, true, StampRead::kAskServer, false},
      {kCeph, true, StampRead::kAskServer, false},
      {std::nullopt, true, StampRead::kAskServer, false},
  };
  for (const KindCase& c : cases) {
    const FileSystemTraits traits = TraitsFrom(c.kind, nullptr);
    const std::string what = c.kind ? std::to_string(*c.kind) : std::string("unknown");
    EXPECT_EQ(traits.mayCacheStalePages, c.network) << what;
    EXPECT_EQ(traits.lockMayBeLost, c.network) << what;
    EXPECT_EQ(traits.lateWriteErrors, c.network) << what;
    EXPECT_EQ(traits.watchWorks, !c.network) << what;
    EXPECT_EQ(traits.stampRead, c.stampRead) << what;
    EXPECT_EQ(traits.locksReachClients, c.locksReachClients) << what;
  }
}

TEST(SharedFileSystem, TheRefusalNamesTheFileSystem) {
  MountEntry entry;
  ASSERT_TRUE(ParseMountInfoLine("51 25 0:43 / /mnt/rc rw - fuse.rclone remote: rw,user_id=0", &entry));
  EXPECT_EQ(SharedFileSystemRefusalFor("/mnt/rc/net", TraitsFrom(kFuse, &entry)),
            "The shared directory /mnt/rc/net is on rclone (fuse.rclone), which does not carry file locks to the "
            "other workstations: their changes would overwrite each other. Share it through MooseFS, GlusterFS or "
            "NFS with locking instead; on a network of a single workstation set DESKHALL_SINGLE_WORKSTATION=1.");
  ASSERT_TRUE(ParseMountInfoLine("52 25 0:44 / /mnt/o rw - fuse.somefs somefs rw", &entry));
  const std::string unknown = SharedFileSystemRefusalFor("/mnt/o", TraitsFrom(kFuse, &entry));
  EXPECT_NE(unknown.find("is on fuse.somefs, which is not known to carry file locks"), std::string::npos) << unknown;
}

// A GlusterFS client is judged by the translators its mount shows: the
// caches that can answer with another client's older data, and a protocol
// client without strict locks (a cut client's late write would land),
// refuse the volume, naming the settings to make; a client with its caches
// off and strict locks on is trusted.
TEST(SharedFileSystem, GlusterFsWithoutItsSettingsIsRefusedNamingThem) {
  struct GlusterCase {
    std::vector<std::string> translators;
    const char* strictLocks;  // what each protocol client tells of it
    std::vector<std::string> missing;
  };
  const GlusterCase cases[] = {
      {{"meta-autoload", "netfs", "netfs-client-0", "netfs-dht", "netfs-io-threads", "netfs-md-cache",
        "netfs-open-behind", "netfs-quick-read", "netfs-utime", "netfs-write-behind", "top", "volfile"},
       "off",
       {"performance.stat-prefetch off", "performance.quick-read off", "performance.open-behind off",
        "performance.write-behind off", "client.strict-locks on"}},
      {{"netfs", "netfs-client-0", "netfs-client-1", "netfs-dht", "netfs-io-threads", "netfs-utime"}, "on", {}},
      {{"netfs", "netfs-client-0", "netfs-dht"}, "", {"client.strict-locks on"}},  // the option not told
      {{"v-io-cache", "v-read-ahead", "v-md-cache", "v-client-0"}, "on",
       {"performance.stat-prefetch off", "performance.io-cache off", "performance.read-ahead off"}},
      {{"md-cache", "client-0", "v-client-x"}, "off", {}},  // no volume name, no brick number: not translators
      {{}, "off", {}},                                      // a mount that shows no translators
  };
  for (const GlusterCase& c : cases) {
    const auto optionOf = [&c](const std::string& translator, const std::string& option) {
      EXPECT_NE(translator.find("-client-"), std::string::npos);
      return option == "strict-locks" ? std::string(c.strictLocks) : std::string();
    };
    EXPECT_EQ(GlusterSettingsMissing(c.translators, optionOf), c.missing);
  }

  MountEntry entry;
  ASSERT_TRUE(ParseMountInfoLine("53 25 0:45 / /mnt/g rw - fuse.glusterfs srv:/netfs rw,user_id=0", &entry));
  FileSystemTraits traits = TraitsFrom(kFuse, &entry);
  EXPECT_EQ(SharedFileSystemRefusalFor("/mnt/g/net", traits), "");
  traits.glusterSettingsMissing = {"performance.stat-prefetch off", "client.strict-locks on"};
  EXPECT_EQ(SharedFileSystemRefusalFor("/mnt/g/net", traits),
            "The shared directory /mnt/g/net is on GlusterFS without the settings that keep one workstation's "
            "changes from overwriting another's (performance.stat-prefetch off, client.strict-locks on): set them "
            "on the volume (gluster volume set VOLUME performance.stat-prefetch off; gluster volume set VOLUME "
            "client.strict-locks on) and mount it again; on a network of a single workstation set "
            "DESKHALL_SINGLE_WORKSTATION=1.");
}

TEST(SharedFileSystem, ReadsEscapedMountPointsAndRefusesMalformedLines) {
  MountEntry entry;
  // The doubled backslash leaves \040 in the text, the octal code of a blank (4 * 8 = 32), which
  // must be decoded only after the line is split at its blanks.
  ASSERT_TRUE(ParseMountInfoLine("36 25 0:32 / /srv/my\\040net rw - fuse.sshfs a@b:/ rw", &entry));
  EXPECT_EQ(entry.mountPoint, "/srv/my net");
  EXPECT_EQ(entry.fsType, "fuse.sshfs");
  EXPECT_EQ(entry.source, "a@b:/");
  EXPECT_EQ(entry.superOptions, "rw");
  // In order: an empty line, one without the lone dash, one that ends after the type, and one
  // whose mount point does not begin with a slash.
  for (const char* bad : {"", "36 25 0:32 / /srv rw", "36 25 0:32 / /srv rw - ext4", "36 25 0:32 / relative rw - ext4 x rw"}) {
    EXPECT_FALSE(ParseMountInfoLine(bad, &entry)) << bad;
  }
}

TEST(SharedFileSystem, TheLongestAndLatestMountPointHoldsThePath) {
  // The order of the entries matters: the last two share a mount point, and the later one must
  // win.
  std::vector<MountEntry> mounts(4);
  mounts[0].mountPoint = "/";
  mounts[0].fsType = "ext4";
  mounts[1].mountPoint = "/srv";
  mounts[1].fsType = "fuse.sshfs";
  mounts[2].mountPoint = "/srv/net";
  mounts[2].fsType = "nfs4";
  mounts[3].mountPoint = "/srv/net";
  mounts[3].fsType = "fuse.glusterfs";  // mounted over the one before
  EXPECT_EQ(MountHolding(mounts, "/srv/net/A")->fsType, "fuse.glusterfs");
  EXPECT_EQ(MountHolding(mounts, "/srv/net")->fsType, "fuse.glusterfs");
  // A mount point must end at a slash or at the path's end, so /srv/net does not hold /srv/network
  // and the shorter /srv does.
  EXPECT_EQ(MountHolding(mounts, "/srv/network")->fsType, "fuse.sshfs");  // a name that only begins alike
  EXPECT_EQ(MountHolding(mounts, "/home")->fsType, "ext4");
  // With no root entry to fall back on, the result is null.
  EXPECT_EQ(MountHolding({}, "/home"), nullptr);
}

TEST(SharedFileSystem, ALocalDirectoryIsNeverRefused) {
  // An empty text means no refusal. This line needs the test's working directory to be on a local
  // mount.
  EXPECT_EQ(SharedFileSystemRefusal("."), "");
  EXPECT_EQ(SharedFileSystemRefusal("/no/such/directory"), "");
}

}  // namespace
}  // namespace platform
