#!/usr/bin/env bash
# The refusal on a real rclone mount.
#
#   tests/netfs/rclone_refusal_test.sh BUILD_DIR
#
# rclone's FUSE mount of a local folder: rclone carries no file lock to
# what it mounts, so locks taken on two clients of one remote never meet.
# On that mount the tools and the desk refuse to change shared files,
# naming rclone; with DESKHALL_SINGLE_WORKSTATION=1 the same tools work.
# Exit 77 (skipped) where the machine cannot run it (not root, no FUSE,
# rclone missing).
set -euo pipefail

build=${1:-}
[ -n "$build" ] && [ -d "$build" ] || { echo "usage: rclone_refusal_test.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/netfs_lib.sh"

netfs_require rclone fusermount3
netfs_enter_mount_namespace "$build"
tools="$build/tools"
for program in "$tools/newsprep" "$tools/newspost" "$tools/userprep" "$tools/msgpost" "$build/shell/deskhall"; do
  [ -x "$program" ] || netfs_fail "$program is not built"
done

netfs_run_folder rclone
mkdir -p "$netfs_root/export" "$netfs_root/cache" "$netfs_mnt/c1"

mp="$netfs_mnt/c1"
# A network made before the mount (on the local folder) so that msgpost
# finds a user list to refuse on.
(cd "$netfs_root/export" && printf 'ALICE\nBOB\n\n\n\n\n\n\n' | "$tools/userprep" >"$netfs_logs/userprep.log" 2>&1) ||
  netfs_fail "userprep on the local folder failed"
netfs_start rclone-c1 rclone mount --config /dev/null --cache-dir "$netfs_root/cache" --vfs-cache-mode writes \
  "$netfs_root/export" "$mp"
netfs_mounts+=("$mp")
netfs_wait_for 30 "the rclone mount" netfs_is_mounted "$mp"
netfs_log "rclone: $(grep " $mp " /proc/self/mountinfo | sed 's/.* - //')"

netfs_refusals rclone "rclone" "$mp" || exit 1
result=0
