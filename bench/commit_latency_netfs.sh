#!/usr/bin/env bash
# Commit-to-screen latency on a network file system: the set-up of the
# netfs tests (tests/netfs: a server and two client machines in network
# namespaces of this one), the desks on client 2, msgpost (messages) and
# newspost (broadcasts) on client 1; 1, 10 and 100 desks at news delays 60
# and 999; and an idle desk there: its file calls, and the requests the
# file server was asked for (the MooseFS client's counters, the GlusterFS
# brick's profile), per 1000 desks. Needs root and the file system's
# packages.
#
# Usage: bench/commit_latency_netfs.sh moosefs|glusterfs|glusterfs-defaults [build directory] [rounds] [idle]
set -euo pipefail
fs=${1:?moosefs, glusterfs or glusterfs-defaults}
build=$(cd "${2:-build}" && pwd)
rounds=${3:-10}
only=${4:-}  # "idle": the idle desk alone
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
here="$bench/../tests/netfs"
. "$here/netfs_lib.sh"
. "$here/netfs_servers.sh"
case "$fs" in
  moosefs) netfs_require mfsmaster mfschunkserver mfsmount strace ;;
  glusterfs*) netfs_require glusterd gluster glusterfs strace ;;
  *) echo "usage: commit_latency_netfs.sh moosefs|glusterfs|glusterfs-defaults [build] [rounds]" >&2; exit 2 ;;
esac
netfs_enter_mount_namespace "$fs" "$build" "$rounds" "$only"
tools="$build/tools"
netfs_root=$(mktemp -d "${TMPDIR:-/tmp}/latency-netfs.XXXXXX")
netfs_logs="$netfs_root/logs"
mkdir -p "$netfs_logs"
netfs_mnt=/tmp/nlb-$$
mkdir -p "$netfs_mnt"
finish() {
  set +e
  [ "${fs#glusterfs}" != "$fs" ] && netfs_glusterfs_down "$net"
  netfs_teardown
  rm -f "$netfs_mnt/glusterd.socket"
  rmdir "$netfs_mnt"/* "$netfs_mnt" 2>/dev/null
  rm -rf "$netfs_root"
}
trap finish EXIT
trap 'exit 1' INT TERM
netfs_two_clients "$fs" lb 211
net1="${netfs_mountpoints[0]}/net"
net2="${netfs_mountpoints[1]}/net"
umask 002
mkdir -p "$net1/news"
(cd "$net1" && printf 'ALICE\nBOB\n\n\n\n\n\n\n' | "$tools/userprep" >/dev/null)
"$tools/newsprep" "$net1/news/LOBBY.DAT" >/dev/null
for delay in 60 999; do
  "$tools/menuprep" --name ALICE --delay "$delay" --station "Lobby=news/LOBBY.DAT" "$net1/menus$delay/A" >/dev/null
done
netfs_wait_for 10 "the network on client 2" test -e "$net2/menus999/A/MM.DAT"
# The file server's request counters, as commit_latency.py idle reads
# them: "requests N" (the total) first, then the kinds.
netfs_stats_file="${netfs_mountpoints[1]}/.stats"
bench_counters() {
  case "$fs" in
    moosefs)
      # The client's own counters (.stats in the mount's root): the
      # requests of the kernel that its caches did not answer (each one a
      # request to the master), then the kinds, and its packets to the
      # master (with its own keep-alives and session traffic).
      awk -F': ' '$1 ~ /^fuse_ops/ && $2 ~ /^[0-9]+$/ { n[$1] = $2 }
        $1 == "master.packets_sent" { packets = $2 }
        END { print "requests", n["fuse_ops"] - n["fuse_ops.lookup.cached"] - n["fuse_ops.lookup.internal"] - n["fuse_ops.getattr-cached"];
              for (k in n) if (k != "fuse_ops" && k !~ /cached|internal/) print k, n[k];
              print "master.packets_sent", packets + 0 }' "$netfs_stats_file" ;;
    *)
      # The brick's own count of the operations it was asked for.
      netfs_gluster volume profile netfs info cumulative |
        awk '$NF ~ /^[A-Z]+$/ && $(NF - 1) ~ /^[0-9]+$/ && NF > 5 { n[$NF] += $(NF - 1); t += $(NF - 1) }
          END { print "requests", t + 0; for (f in n) print f, n[f] }' ;;
  esac
}
[ "${fs#glusterfs}" != "$fs" ] && netfs_gluster volume profile netfs start >/dev/null
export -f bench_counters netfs_gluster
export fs netfs_stats_file netfs_gluster_ns netfs_gluster_socket
echo "$fs, desks on client 2, msgpost and newspost on client 1, $rounds changes per line:"
[ "$only" = idle ] ||
for kind in latency latency-news; do
  for delay in 60 999; do
    for desks in 1 10 100; do
      python3 "$bench/commit_latency.py" "$kind" "$build" "$net2" "$net1" "$desks" "$delay" "$rounds"
    done
  done
done
for delay in 60 999; do
  python3 "$bench/commit_latency.py" idle "$build" "$net2" "$delay" 10 --counter bench_counters
done
