# The network file systems of the tests (sourced): a server in the
# namespace "$net-srv" and one FUSE mount per client namespace, mounted at
# $netfs_mnt/<client>, a short path: the keyed-file engine takes file names
# of at most 79 characters. Each sets netfs_mountpoints (client order).

# MooseFS: master and one chunkserver on the server, mfsmount on each
# client with its default options.
netfs_moosefs_up() {
  local net=$1; shift
  local base="$netfs_root/moosefs"
  mkdir -p "$base/master" "$base/chunks" "$base/cs"
  printf 'MFSM NEW' >"$base/master/metadata.mfs"  # an empty file system
  cat >"$base/mfsmaster.cfg" <<EOF
WORKING_USER = root
WORKING_GROUP = root
DATA_PATH = $base/master
EXPORTS_FILENAME = $base/mfsexports.cfg
TOPOLOGY_FILENAME = $base/mfstopology.cfg
MATOCS_LISTEN_HOST = $netfs_server_ip
MATOCL_LISTEN_HOST = $netfs_server_ip
MATOML_LISTEN_HOST = $netfs_server_ip
EOF
  echo "* / rw,alldirs,maproot=0" >"$base/mfsexports.cfg"
  : >"$base/mfstopology.cfg"
  echo "$base/chunks" >"$base/mfshdd.cfg"
  cat >"$base/mfschunkserver.cfg" <<EOF
WORKING_USER = root
WORKING_GROUP = root
DATA_PATH = $base/cs
HDD_CONF_FILENAME = $base/mfshdd.cfg
MASTER_HOST = $netfs_server_ip
CSSERV_LISTEN_HOST = $netfs_server_ip
EOF
  netfs_start mfsmaster ip netns exec "$net-srv" mfsmaster -c "$base/mfsmaster.cfg" -f
  netfs_wait_for 20 "the MooseFS master" ip netns exec "$net-srv" bash -c "exec 3<>/dev/tcp/$netfs_server_ip/9421"
  netfs_start mfschunkserver ip netns exec "$net-srv" mfschunkserver -c "$base/mfschunkserver.cfg" -f
  netfs_wait_for 30 "the MooseFS chunkserver" ip netns exec "$net-srv" bash -c "exec 3<>/dev/tcp/$netfs_server_ip/9422"
  netfs_mountpoints=()
  local client
  for client in "$@"; do
    local mp="$netfs_mnt/$client"
    mkdir -p "$mp"
    netfs_start "mfsmount-$client" nsenter --net="/run/netns/$net-$client" mfsmount -f "$mp" -H "$netfs_server_ip"
    netfs_mounts+=("$mp")
    netfs_wait_for 30 "the MooseFS mount on $client" netfs_is_mounted "$mp"
    netfs_mountpoints+=("$mp")
  done
  # Files are written once the chunkserver has registered its space.
  netfs_wait_for 60 "a first write on MooseFS" bash -c "echo probe >'${netfs_mountpoints[0]}/.probe' && rm -f '${netfs_mountpoints[0]}/.probe'"
}

# GlusterFS: glusterd and a volume of one brick on the server, the FUSE
# client on each client. With "strict" the options that turn the client
# caches off (see docs/network.md); with "defaults" none.
netfs_glusterfs_up() {
  local net=$1 mode=$2; shift 2
  local base="$netfs_root/glusterfs"
  mkdir -p "$base/lib" "$base/log" "$base/run" "$base/brick"
  # glusterd and its bricks keep state, logs and sockets in fixed places:
  # in this test's mount namespace they are folders of the test, and the
  # command socket is a file of the test (a glusterd of the machine itself,
  # if one runs, is never reached).
  mkdir -p /var/lib/glusterd /var/log/glusterfs /run/gluster
  mount --bind "$base/lib" /var/lib/glusterd
  mount --bind "$base/log" /var/log/glusterfs
  mount --bind "$base/run" /run/gluster
  # The brick needs trusted.* extended attributes: a tmpfs has them.
  mount -t tmpfs -o size=256m netfs-brick "$base/brick"
  netfs_late_mounts+=(/var/lib/glusterd /var/log/glusterfs /run/gluster "$base/brick")
  netfs_gluster_ns="$net-srv"
  netfs_gluster_socket="$netfs_mnt/glusterd.socket"  # short: a socket name has at most 107 bytes
  local socket=$netfs_gluster_socket
  sed -e "s|option working-directory .*|option working-directory $base/lib|" \
      -e "s|^end-volume|    option glusterd-sockfile $socket\nend-volume|" /etc/glusterfs/glusterd.vol >"$base/glusterd.vol"
  grep -q "glusterd-sockfile $socket" "$base/glusterd.vol" || netfs_fail "cannot write glusterd.vol"
  netfs_start glusterd ip netns exec "$net-srv" glusterd -N -f "$base/glusterd.vol" --log-file="$base/log/glusterd.log"
  netfs_wait_for 30 "glusterd" netfs_gluster pool list
  netfs_gluster volume create netfs "$netfs_server_ip:$base/brick/b" force >/dev/null
  if [ "$mode" = strict ]; then
    local option
    for option in performance.quick-read performance.stat-prefetch performance.open-behind performance.write-behind; do
      netfs_gluster volume set netfs "$option" off >/dev/null
    done
  fi
  netfs_gluster volume start netfs >/dev/null
  local brick_pid
  brick_pid=$(netfs_gluster volume status netfs --xml 2>/dev/null |
    sed -n 's:.*<pid>\([0-9]*\)</pid>.*:\1:p' | head -1)
  [ -n "$brick_pid" ] && [ "$brick_pid" -gt 0 ] || netfs_fail "the GlusterFS brick did not start"
  netfs_record glusterfsd "$brick_pid"
  local client_options=()
  [ "$mode" = strict ] && client_options=(--fopen-keep-cache=off --attribute-timeout=0 --entry-timeout=0 --negative-timeout=0)
  netfs_mountpoints=()
  local client
  for client in "$@"; do
    local mp="$netfs_mnt/$client"
    mkdir -p "$mp"
    netfs_start "glusterfs-$client" nsenter --net="/run/netns/$net-$client" glusterfs -N "${client_options[@]}" \
      --volfile-server="$netfs_server_ip" --volfile-id=netfs --log-file="$base/log/client-$client.log" "$mp"
    netfs_mounts+=("$mp")
    netfs_wait_for 30 "the GlusterFS mount on $client" netfs_is_mounted "$mp"
    netfs_mountpoints+=("$mp")
  done
  netfs_wait_for 30 "a first write on GlusterFS" bash -c "echo probe >'${netfs_mountpoints[0]}/.probe' && rm -f '${netfs_mountpoints[0]}/.probe'"
}

# CephFS: a cluster of one node on the server (a monitor, a manager, one
# object store daemon kept in memory, a metadata server) and ceph-fuse on
# each client with its default options. The metadata server answers a
# change only once it is in its journal ("mds early reply = false", as
# docs/network.md asks of an administrator): with early replies, a file
# that one client has just made or renamed cannot be opened by the other
# until the server's next tick (5 s) writes its journal. Authentication is off: the cluster
# is reached only inside this test's network namespaces. The daemons'
# sockets and run files lie under $netfs_mnt, a short path (a socket name
# has at most 107 bytes).
netfs_cephfs_up() {
  local net=$1; shift
  local base="$netfs_root/cephfs" run="$netfs_mnt/ceph"
  local fsid=6b1d7a52-0d2e-4c36-9c1e-5e0f7c1e0001
  mkdir -p "$base/mon/ceph-a" "$base/mgr/ceph-x" "$base/osd/ceph-0" "$base/mds/ceph-a" "$base/log" "$run"
  netfs_ceph_ns="$net-srv"
  netfs_ceph_conf="$base/ceph.conf"
  {
    echo "[global]"
    echo "fsid = $fsid"
    echo "mon host = v1:$netfs_server_ip:6789"
    echo "auth cluster required = none"
    echo "auth service required = none"
    echo "auth client required = none"
    echo "ms bind ipv6 = false"
    echo "osd pool default size = 1"
    echo "osd pool default min size = 1"
    echo "mon allow pool size one = true"
    echo "mon warn on pool no redundancy = false"
    echo "osd crush chooseleaf type = 0"
    echo "osd objectstore = memstore"
    echo "memstore device bytes = 536870912"
    echo "mon data avail warn = 1"
    echo "mon data avail crit = 0"
    echo "mds early reply = false"
    echo "run dir = $run"
    # shellcheck disable=SC2016 # Ceph's own metavariables
    printf '%s\n' "mon data = $base/mon/\$cluster-\$id" "mgr data = $base/mgr/\$cluster-\$id" \
      "osd data = $base/osd/\$cluster-\$id" "mds data = $base/mds/\$cluster-\$id" \
      "admin socket = $run/\$name.asok" "log file = $base/log/\$name.log"
    [ -z "${NETFS_CEPH_GLOBAL:-}" ] || printf '%s\n' "${NETFS_CEPH_GLOBAL//;/$'\n'}"
    [ -z "${NETFS_CEPH_CLIENT:-}" ] || printf '%s\n' "[client]" "${NETFS_CEPH_CLIENT//;/$'\n'}"
  } >"$netfs_ceph_conf"
  monmaptool --create --clobber --fsid "$fsid" --addv a "[v1:$netfs_server_ip:6789]" "$base/monmap" \
    >>"$netfs_logs/ceph-mkfs.log" 2>&1 || netfs_fail "monmaptool failed"
  ceph-mon -c "$netfs_ceph_conf" --mkfs -i a --monmap "$base/monmap" >>"$netfs_logs/ceph-mkfs.log" 2>&1 ||
    netfs_fail "the Ceph monitor could not be made"
  netfs_start ceph-mon ip netns exec "$net-srv" ceph-mon -c "$netfs_ceph_conf" -i a -f
  netfs_wait_for 30 "the Ceph monitor" netfs_ceph -s
  netfs_start ceph-mgr ip netns exec "$net-srv" ceph-mgr -c "$netfs_ceph_conf" -i x -f
  local osd
  osd=$(netfs_ceph osd create) || netfs_fail "no Ceph object store id"
  ip netns exec "$net-srv" ceph-osd -c "$netfs_ceph_conf" -i "$osd" --mkfs >>"$netfs_logs/ceph-mkfs.log" 2>&1 ||
    netfs_fail "the Ceph object store could not be made"
  netfs_start ceph-osd ip netns exec "$net-srv" ceph-osd -c "$netfs_ceph_conf" -i "$osd" -f
  netfs_start ceph-mds ip netns exec "$net-srv" ceph-mds -c "$netfs_ceph_conf" -i a -f
  netfs_wait_for 60 "the Ceph object store" netfs_ceph_shows "osd stat" "1 up"
  netfs_ceph osd pool create netfs_data 8 >/dev/null 2>&1 || netfs_fail "the Ceph data pool could not be made"
  netfs_ceph osd pool create netfs_meta 8 >/dev/null 2>&1 || netfs_fail "the Ceph metadata pool could not be made"
  netfs_ceph fs new netfs netfs_meta netfs_data >/dev/null 2>&1 || netfs_fail "the CephFS file system could not be made"
  netfs_wait_for 60 "the Ceph metadata server" netfs_ceph_shows "mds stat" "up:active"
  netfs_mountpoints=()
  local client
  for client in "$@"; do
    local mp="$netfs_mnt/$client"
    mkdir -p "$mp"
    netfs_start "ceph-fuse-$client" nsenter --net="/run/netns/$net-$client" ceph-fuse -f -c "$netfs_ceph_conf" "$mp"
    netfs_mounts+=("$mp")
    netfs_wait_for 30 "the CephFS mount on $client" netfs_is_mounted "$mp"
    netfs_mountpoints+=("$mp")
  done
  netfs_wait_for 30 "a first write on CephFS" bash -c "echo probe >'${netfs_mountpoints[0]}/.probe' && rm -f '${netfs_mountpoints[0]}/.probe'"
}

# The ceph command, talking to this test's cluster only (bounded).
netfs_ceph_ns=
netfs_ceph_conf=
netfs_ceph() { timeout 20 ip netns exec "$netfs_ceph_ns" ceph -c "$netfs_ceph_conf" "$@"; }
# netfs_ceph_shows "SUBCOMMAND" TEXT : whether the command's output holds TEXT.
netfs_ceph_shows() {
  local out
  # shellcheck disable=SC2086 # the subcommand is words
  out=$(netfs_ceph $1 2>/dev/null) || return 1
  [[ $out == *"$2"* ]]
}

# The gluster command, talking to this test's glusterd only.
netfs_gluster_ns=
netfs_gluster_socket=
netfs_gluster() { ip netns exec "$netfs_gluster_ns" gluster --glusterd-sock="$netfs_gluster_socket" --mode=script "$@"; }

# Before the processes end: the volume is stopped (its brick ends) while
# glusterd still runs. Bounded; teardown kills what is left.
netfs_glusterfs_down() {
  local net=$1
  local m
  for m in "${netfs_mounts[@]}"; do
    netfs_is_mounted "$m" && { timeout 10 umount "$m" 2>/dev/null || timeout 10 umount -l "$m" 2>/dev/null || true; }
  done
  [ -n "$netfs_gluster_socket" ] && [ -S "$netfs_gluster_socket" ] &&
    { timeout 30 ip netns exec "$netfs_gluster_ns" gluster --glusterd-sock="$netfs_gluster_socket" --mode=script \
        volume stop netfs force >/dev/null 2>&1 || true; }
}
