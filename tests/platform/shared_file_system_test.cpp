// The mount table rule: which file systems keep locks on each client, which
// mount holds a directory, and the refusal's override.
#include "platform/shared_file_system.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

struct Case {
  const char* line;
  // Compared as exact text, so a change in the wording of a reason fails the test too.
  const char* expectedWhy;  // "" = locks reach the server
};

TEST(SharedFileSystem, JudgesEachKindOfMount) {
  // A FUSE program is named either by the type's suffix (fuse.sshfs) or, when the type is plain
  // fuse, before the # of the source (sshfs#bob@host:/). Where nolock and local_lock=all stand
  // together, nolock is the reason given. Of the local_lock values, posix and all keep locks on
  // the client, while none and flock do not.
  const Case cases[] = {
      {"36 25 0:32 / /srv/net rw,nosuid,nodev,relatime shared:1 - fuse.sshfs alice@host:/srv rw,user_id=0,group_id=0",
       "sshfs"},
      {"40 25 0:33 / /mnt/smb rw,relatime - fuse.smbnetfs smbnetfs rw,user_id=1000,group_id=1000", "Samba through smbnetfs"},
      {"41 25 0:34 / /mnt/old rw - fuse sshfs#bob@host:/ rw,user_id=0", "sshfs"},
      {"42 25 0:35 / /mnt/nfs rw,relatime - nfs srv:/export rw,vers=3,rsize=1048576,nolock,proto=tcp,local_lock=all",
       "NFS mounted with nolock"},
      {"43 25 0:36 / /mnt/nfs4 rw,relatime - nfs4 srv:/ rw,vers=4.2,local_lock=posix,addr=10.0.0.1",
       "NFS mounted with local_lock=posix"},
      {"44 25 0:37 / /mnt/nfsall rw - nfs srv:/e rw,vers=3,local_lock=all", "NFS mounted with local_lock=all"},
      // Locks that do reach the server.
      {"45 25 0:38 / /mnt/nfsok rw - nfs4 srv:/ rw,vers=4.2,local_lock=none,addr=10.0.0.1", ""},
      {"46 25 0:39 / /mnt/nfsflock rw - nfs srv:/e rw,vers=3,local_lock=flock", ""},
      {"47 25 0:40 / /mnt/mfs rw,relatime - fuse mfs#10.0.0.1:9421 rw,user_id=0,allow_other", ""},
      {"48 25 0:41 / /mnt/g rw,relatime - fuse.glusterfs 10.0.0.1:vol rw,default_permissions,allow_other", ""},
      {"49 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw,errors=remount-ro", ""},
      // "nolock" only as a part of another option's value is no nolock.
      {"50 25 0:42 / /mnt/x rw - nfs srv:/e rw,vers=3,sec=nolockish", ""},
  };
  for (const Case& c : cases) {
    MountEntry entry;
    // A line that does not parse ends the whole test here, since the entry would hold nothing to
    // judge.
    ASSERT_TRUE(ParseMountInfoLine(c.line, &entry)) << c.line;
    EXPECT_EQ(LocksStayOnClient(entry), c.expectedWhy) << c.line;
  }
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
