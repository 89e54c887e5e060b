#!/usr/bin/env bash
# The refusal on a real sshfs mount.
#
#   tests/netfs/sshfs_refusal_test.sh BUILD_DIR
#
# An ssh server in a server namespace, an sshfs mount of one of its folders
# in a client namespace (over the namespaces' own link). On that mount the
# tools and the desk refuse to change shared files, naming sshfs; with
# DESKHALL_SINGLE_WORKSTATION=1 the same tools work. Exit 77 (skipped) where
# the machine cannot run it (not root, no FUSE, sshfs or sshd missing).
set -euo pipefail

build=${1:-}
[ -n "$build" ] && [ -d "$build" ] || { echo "usage: sshfs_refusal_test.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/netfs_lib.sh"

netfs_require sshfs ssh ssh-keygen /usr/sbin/sshd
netfs_enter_mount_namespace "$build"
tools="$build/tools"
for program in "$tools/newsprep" "$tools/newspost" "$tools/userprep" "$build/shell/deskhall"; do
  [ -x "$program" ] || netfs_fail "$program is not built"
done

netfs_extra_teardown() { [ "${made_run_sshd:-0}" = 1 ] && rmdir /run/sshd 2>/dev/null; }
netfs_run_folder sshfs
mkdir -p "$netfs_root/keys" "$netfs_root/export" "$netfs_mnt/c1"

net="nfs$$"
netfs_network "$net" 10.204.0 c1
keys="$netfs_root/keys"
ssh-keygen -q -t ed25519 -N '' -f "$keys/host" >/dev/null
ssh-keygen -q -t ed25519 -N '' -f "$keys/client" >/dev/null
cp "$keys/client.pub" "$keys/authorized_keys"
cat >"$keys/sshd_config" <<EOF
ListenAddress $netfs_server_ip
HostKey $keys/host
AuthorizedKeysFile $keys/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
StrictModes no
UsePAM no
PidFile none
Subsystem sftp internal-sftp
EOF
# sshd's privilege separation folder: made for the test when missing, and
# removed again.
made_run_sshd=0
[ -d /run/sshd ] || { mkdir /run/sshd && made_run_sshd=1; }
netfs_start sshd ip netns exec "$net-srv" /usr/sbin/sshd -D -e -f "$keys/sshd_config"
netfs_wait_for 20 "sshd" ip netns exec "$net-srv" bash -c "exec 3<>/dev/tcp/$netfs_server_ip/22"
mp="$netfs_mnt/c1"
netfs_start sshfs-c1 nsenter --net="/run/netns/$net-c1" sshfs -f "root@$netfs_server_ip:$netfs_root/export" "$mp" \
  -o IdentityFile="$keys/client" -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes
netfs_mounts+=("$mp")
netfs_wait_for 30 "the sshfs mount" netfs_is_mounted "$mp"
netfs_log "sshfs: $(grep " $mp " /proc/self/mountinfo | sed 's/.* - //')"

netfs_refusals sshfs "is on sshfs (fuse.sshfs)" "$mp" || exit 1
result=0
