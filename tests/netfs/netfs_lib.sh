# Helpers of the network file system tests (sourced, not run).
#
# A test builds a small network inside network namespaces of this one
# machine: a server namespace with a bridge, and client namespaces joined to
# it by veth pairs. Every process the test starts is recorded (pid and what
# it is) and teardown stops exactly those, mounts first, then the processes
# in reverse order of their start, then the namespaces. Every wait is bounded
# in count and time. The whole test runs in a mount namespace of its own, so
# that no mount it makes is ever seen by, or left on, the host.

NETFS_SKIP=77
netfs_pids=()     # processes this test started, in start order
netfs_names=()    # what each of them is
netfs_starts=()   # the start time of each (/proc/PID/stat field 22), so
                  # that a pid that ended and was reused is never stopped
netfs_mounts=()   # FUSE mounts, in mount order
netfs_netns=()    # network namespaces this test made
netfs_late_mounts=()  # mounts the recorded processes use (their state): unmounted after them

netfs_log() { printf 'netfs: %s\n' "$*"; }
netfs_skip() { printf 'netfs: SKIPPED: %s\n' "$*"; exit "$NETFS_SKIP"; }
netfs_fail() { printf 'netfs: FAILED: %s\n' "$*" >&2; exit 1; }

# The checks that decide between running and skipping: root, /dev/fuse, and
# the commands given.
netfs_require() {
  [ "$(id -u)" -eq 0 ] || netfs_skip "needs root (network namespaces and FUSE mounts)"
  [ -c /dev/fuse ] || netfs_skip "no /dev/fuse on this machine"
  local missing=()
  for c in ip nsenter unshare "$@"; do command -v "$c" >/dev/null 2>&1 || missing+=("$c"); done
  [ ${#missing[@]} -eq 0 ] || netfs_skip "not installed: ${missing[*]} (scripts/install-deps.sh installs them)"
  ip netns add "netfs-probe-$$" 2>/dev/null || netfs_skip "cannot make network namespaces here"
  ip netns del "netfs-probe-$$"
}

# Runs the calling script again in a mount namespace of its own (once).
netfs_enter_mount_namespace() {
  if [ "${NETFS_IN_MOUNT_NS:-}" != 1 ]; then
    NETFS_IN_MOUNT_NS=1 exec unshare --mount --propagation private bash "$0" "$@"
  fi
}

# netfs_start NAME COMMAND... : starts COMMAND in the background, output to
# $netfs_logs/NAME.log, and records it.
netfs_start() {
  local name=$1; shift
  "$@" >>"$netfs_logs/$name.log" 2>&1 &
  netfs_pids+=($!)
  netfs_names+=("$name")
  netfs_starts+=("$(netfs_start_time $!)")
}

# netfs_start_time PID : the process's start time in clock ticks since boot,
# or "" when it has ended.
netfs_start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo ""; return; }
  stat=${stat##*) }  # the fields after the command name, from field 3
  set -- $stat
  echo "${20}"
}

# netfs_still_ours I : whether recorded process I still runs as the process
# recorded (not a later one that was given its pid).
netfs_still_ours() {
  local pid=${netfs_pids[$1]}
  kill -0 "$pid" 2>/dev/null || return 1
  [ -z "${netfs_starts[$1]:-}" ] || [ "$(netfs_start_time "$pid")" = "${netfs_starts[$1]}" ]
}

# netfs_record NAME PID : records a process that a started one made (a
# daemon's worker whose pid it told us), so that teardown stops it too.
netfs_record() {
  netfs_pids+=("$2")
  netfs_names+=("$1")
  netfs_starts+=("$(netfs_start_time "$2")")
}

# netfs_wait_for SECONDS DESCRIPTION COMMAND... : polls COMMAND every 0.1 s
# until it succeeds; fails the test after SECONDS.
netfs_wait_for() {
  local seconds=$1 what=$2; shift 2
  local tries=$((seconds * 10)) i
  for ((i = 0; i < tries; i++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  netfs_fail "timed out after ${seconds} s waiting for $what"
}

# netfs_network NAME SUBNET CLIENT... : a server namespace NAME-srv with the
# bridge address SUBNET.1 and one namespace NAME-CLIENT per client at
# SUBNET.(10+i). Prints nothing; sets netfs_server_ip.
netfs_network() {
  local name=$1 subnet=$2; shift 2
  local srv="$name-srv"
  ip netns add "$srv"; netfs_netns+=("$srv")
  ip -n "$srv" link set lo up
  ip -n "$srv" link add br0 type bridge
  ip -n "$srv" addr add "$subnet.1/24" dev br0
  ip -n "$srv" link set br0 up
  netfs_server_ip="$subnet.1"
  local i=0 client
  for client in "$@"; do
    i=$((i + 1))
    local ns="$name-$client"
    ip netns add "$ns"; netfs_netns+=("$ns")
    ip -n "$ns" link set lo up
    ip link add "nf$$$i" type veth peer name "nfp$$$i"
    ip link set "nf$$$i" netns "$ns"
    ip link set "nfp$$$i" netns "$srv"
    ip -n "$ns" link set "nf$$$i" name eth0
    ip -n "$ns" addr add "$subnet.$((10 + i))/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$srv" link set "nfp$$$i" master br0
    ip -n "$srv" link set "nfp$$$i" up
  done
}

# netfs_in NS COMMAND... : runs COMMAND in network namespace NS but in this
# test's mount namespace, so that what it mounts is seen by the writers and
# desks of the test.
netfs_in() {
  local ns=$1; shift
  nsenter --net="/run/netns/$ns" "$@"
}

netfs_is_mounted() { grep -q " $1 " /proc/self/mountinfo; }

# netfs_run_folder NAME: the run's folder $netfs_root (BUILD/tests/netfs/
# run-NAME, made anew) with its logs folder $netfs_logs, a mount folder
# $netfs_mnt under /tmp (short, for the socket paths of the servers), and
# the EXIT trap: teardown, then the run's folder removed when the run passed
# or kept, with the logs' tails shown, when it did not. A test's own
# clean-up goes in a function netfs_extra_teardown, called first. The test
# sets result=0 when it has passed.
result=1
netfs_run_folder() {
  netfs_root="$build/tests/netfs/run-$1"
  rm -rf "$netfs_root"
  netfs_logs="$netfs_root/logs"
  mkdir -p "$netfs_logs"
  netfs_mnt=/tmp/netfs-$$
  mkdir -p "$netfs_mnt"
  trap netfs_finish EXIT
  trap 'exit 1' INT TERM
}
netfs_finish() {
  local code=$?
  set +e
  declare -F netfs_extra_teardown >/dev/null && netfs_extra_teardown
  netfs_teardown
  rmdir "$netfs_mnt"/* "$netfs_mnt" 2>/dev/null
  if [ "$result" = 0 ] && [ "$code" = 0 ]; then
    rm -rf "$netfs_root"
  else
    echo "netfs: logs kept in $netfs_logs"
    tail -n 20 "$netfs_logs"/*.log 2>/dev/null | head -n 200
  fi
}

# Teardown: unmount, stop the recorded processes, remove the namespaces.
# Safe to call twice and from the EXIT trap after any failure.
netfs_teardown() {
  local m i pid k
  for ((i = ${#netfs_mounts[@]} - 1; i >= 0; i--)); do
    m=${netfs_mounts[$i]}
    if netfs_is_mounted "$m"; then
      timeout 10 umount "$m" 2>/dev/null || timeout 10 umount -l "$m" 2>/dev/null || true
    fi
  done
  netfs_mounts=()
  for ((i = ${#netfs_pids[@]} - 1; i >= 0; i--)); do
    pid=${netfs_pids[$i]}
    netfs_still_ours "$i" || continue
    kill -TERM "$pid" 2>/dev/null || true
    for ((k = 0; k < 50; k++)); do
      netfs_still_ours "$i" || break
      sleep 0.1
    done
    if netfs_still_ours "$i"; then
      netfs_log "${netfs_names[$i]} (pid $pid) did not end on TERM; killing it"
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
  done
  netfs_pids=()
  netfs_names=()
  netfs_starts=()
  for ((i = ${#netfs_netns[@]} - 1; i >= 0; i--)); do
    ip netns del "${netfs_netns[$i]}" 2>/dev/null || true
  done
  netfs_netns=()
  for ((i = ${#netfs_late_mounts[@]} - 1; i >= 0; i--)); do
    timeout 10 umount "${netfs_late_mounts[$i]}" 2>/dev/null || timeout 10 umount -l "${netfs_late_mounts[$i]}" 2>/dev/null || true
  done
  netfs_late_mounts=()
}

# netfs_two_clients FS PREFIX OCTET : the server of FS (moosefs, glusterfs,
# glusterfs-defaults or cephfs) and two client workstations c1 and c2, in
# network namespaces named PREFIX, a letter for FS and this shell's pid, on
# 10.OCTET.0 (moosefs), 10.OCTET+1.0 (glusterfs), 10.OCTET+2.0
# (glusterfs-defaults) or 10.OCTET+3.0 (cephfs); sets
# `net`. Scripts that may run side by side pass different prefixes and
# octets.
netfs_two_clients() {
  local fs=$1 prefix=$2 octet=$3
  case "$fs" in
    moosefs) net="${prefix}m$$" subnet="10.$octet.0" ;;
    glusterfs) net="${prefix}g$$" subnet="10.$((octet + 1)).0" ;;
    glusterfs-defaults) net="${prefix}d$$" subnet="10.$((octet + 2)).0" ;;
    cephfs) net="${prefix}c$$" subnet="10.$((octet + 3)).0" ;;
    *) echo "netfs: unknown file system $fs" >&2; return 1 ;;
  esac
  netfs_network "$net" "$subnet" c1 c2
  case "$fs" in
    moosefs) netfs_moosefs_up "$net" c1 c2 ;;
    glusterfs) netfs_glusterfs_up "$net" strict c1 c2 ;;
    glusterfs-defaults) netfs_glusterfs_up "$net" defaults c1 c2 ;;
    cephfs) netfs_cephfs_up "$net" c1 c2 ;;
  esac
}

# The refusal tests of file systems that do not carry locks between
# clients: netfs_refusals NAME TEXT MOUNTPOINT runs newsprep, userprep and
# the desk on the mount, each of which must fail, name TEXT and the
# override, and write nothing; then newsprep and newspost with
# DESKHALL_SINGLE_WORKSTATION=1, which must work; then newspost without it
# on the station just made, refused again. Sets netfs_failures.
netfs_failures=0
netfs_expect_refusal() {
  local text=$1 what=$2 out code=0; shift 2
  out=$("$@" 2>&1) || code=$?
  if [ "$code" -ne 0 ] && [[ "$out" == *"$text"* ]] && [[ "$out" == *DESKHALL_SINGLE_WORKSTATION* ]]; then
    netfs_log "$what refused (exit $code)"
  else
    netfs_log "$what NOT refused (exit $code): $out"
    netfs_failures=$((netfs_failures + 1))
  fi
}
netfs_refusals() {
  local name=$1 text=$2 mp=$3
  mkdir -p "$mp/news"
  netfs_expect_refusal "$text" "newsprep" "$tools/newsprep" "$mp/news/LOBBY.DAT"
  [ ! -e "$mp/news/LOBBY.DAT" ] || { netfs_log "newsprep made the station anyway"; netfs_failures=$((netfs_failures + 1)); }
  if [ ! -e "$mp/User.dat" ]; then
    netfs_expect_refusal "$text" "userprep" bash -c "cd '$mp' && printf 'ALICE\n\n\n\n\n\n\n\n' | '$tools/userprep'"
    [ ! -e "$mp/User.dat" ] || { netfs_log "userprep made the user list anyway"; netfs_failures=$((netfs_failures + 1)); }
  else
    netfs_expect_refusal "$text" "msgpost" "$tools/msgpost" --dir "$mp" --sender ALICE BOB -- "refused"
  fi
  netfs_expect_refusal "$text" "deskhall" "$build/shell/deskhall" "$mp" "$mp/menus/A" 0 0 1 1
  # The override: a single workstation may use the mount.
  if DESKHALL_SINGLE_WORKSTATION=1 "$tools/newsprep" "$mp/news/LOBBY.DAT" >"$netfs_logs/override.log" 2>&1 &&
     DESKHALL_SINGLE_WORKSTATION=1 "$tools/newspost" "$mp/news/LOBBY.DAT" "one workstation" >>"$netfs_logs/override.log" 2>&1; then
    netfs_log "with DESKHALL_SINGLE_WORKSTATION=1: newsprep and newspost work"
  else
    netfs_log "with DESKHALL_SINGLE_WORKSTATION=1 the tools still fail: $(cat "$netfs_logs/override.log")"
    netfs_failures=$((netfs_failures + 1))
  fi
  netfs_expect_refusal "$text" "newspost" "$tools/newspost" "$mp/news/LOBBY.DAT" "refused"
  [ "$netfs_failures" = 0 ] || return 1
  netfs_log "$name: PASSED"
}
