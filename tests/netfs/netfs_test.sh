#!/usr/bin/env bash
# Workstations on two client machines of a real network file system.
#
#   tests/netfs/netfs_test.sh moosefs|glusterfs|glusterfs-defaults|cephfs BUILD_DIR
#
# Builds, in network namespaces of this machine, a server of the file
# system and two client workstations that mount it, and a network of users
# in it. On it: 4 writers on each client deliver 100 messages each into one
# store (msgpost) and broadcast 25 items each to one station (newspost), all
# at once; then the store and the station are checked (deskcheck over every
# shared file, and netfs_probe: files whole, keys against records, every
# message and item there once), two change stamps written within one
# second are both seen as changes on the other client, and a desk on client 1
# sends a message that the desk on client 2 shows within its poll period
# plus one second. Then the same deliveries in a private network: each
# writer as an account of its own (temporary uids, the same on both
# clients) through the drop program msgdrop into CAROL's private store:
# 800 of 800 there, and a third member's account can neither read nor list
# it. "glusterfs" mounts with the options that turn GlusterFS's
# client caches off; on "glusterfs-defaults", with none, the tools refuse
# the volume and name those options. "cephfs" runs on a Ceph cluster of
# one node with ceph-fuse clients.
#
# Exit 77 (skipped) where this machine cannot run it: not root, no FUSE, no
# network namespaces, the file system's packages not installed
# (scripts/install-deps.sh installs them).
set -euo pipefail

fs=${1:-}
build=${2:-}
case "$fs" in
  moosefs|glusterfs|glusterfs-defaults|cephfs) ;;
  *) echo "usage: netfs_test.sh moosefs|glusterfs|glusterfs-defaults|cephfs BUILD_DIR" >&2; exit 2 ;;
esac
[ -n "$build" ] && [ -d "$build" ] || { echo "netfs_test.sh: no build directory given" >&2; exit 2; }
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/netfs_lib.sh"
. "$here/netfs_servers.sh"

case "$fs" in
  moosefs) netfs_require mfsmaster mfschunkserver mfsmount ;;
  glusterfs*) netfs_require glusterd gluster glusterfs ;;
  cephfs) netfs_require ceph ceph-mon ceph-mgr ceph-osd ceph-mds ceph-fuse monmaptool ;;
esac
netfs_enter_mount_namespace "$fs" "$build"

probe="$build/tests/netfs/netfs_probe"
tools="$build/tools"
for program in "$probe" "$tools/msgpost" "$tools/deskcheck" "$tools/userprep" "$tools/newsprep" "$tools/newspost" "$tools/menuprep" "$build/shell/deskhall"; do
  [ -x "$program" ] || netfs_fail "$program is not built"
done

# A program held by strace cannot have its leaks checked at its end
# (LeakSanitizer does not run under ptrace): a sanitizer build's traced
# msgpost leaves that check out, and nothing else.
netfs_traced_asan=detect_leaks=0

writers_per_client=4
messages_each=100
items_each=25
news_delay=10   # ms: the ticker's pace (the stamp poll is timed by the clock)

netfs_extra_teardown() {
  [ "${fs#glusterfs}" != "$fs" ] && netfs_glusterfs_down "$net"
  rm -f "$netfs_mnt/glusterd.socket"
}
netfs_run_folder "$fs"

netfs_two_clients "$fs" nf 201
netfs_log "$fs: server and two clients up (${netfs_mountpoints[*]})"
net1="${netfs_mountpoints[0]}/net"
net2="${netfs_mountpoints[1]}/net"

# GlusterFS at its defaults keeps client caches that serve another client's
# older sizes and pages: the tools refuse the volume, naming the options to
# turn off, and write nothing; with DESKHALL_SINGLE_WORKSTATION=1 they work.
if [ "$fs" = glusterfs-defaults ]; then
  mkdir -p "$net1/news"
  refusals=0
  for what in userprep newsprep; do
    code=0
    case "$what" in
      userprep) out=$(cd "$net1" && printf 'ALICE\nBOB\n\n\n\n\n\n\n' | "$tools/userprep" 2>&1) || code=$? ;;
      newsprep) out=$("$tools/newsprep" "$net1/news/LOBBY.DAT" 2>&1) || code=$? ;;
    esac
    if [ "$code" -ne 0 ] && [[ $out == *"performance.stat-prefetch off"* ]] && [[ $out == *"client.strict-locks on"* ]] && [[ $out == *"gluster volume set"* ]]; then
      netfs_log "$what refused on the defaults (exit $code)"
      refusals=$((refusals + 1))
    else
      netfs_log "$what NOT refused on the defaults (exit $code): $out"
    fi
  done
  [ ! -e "$net1/User.dat" ] && [ ! -e "$net1/news/LOBBY.DAT" ] || netfs_fail "a refused tool wrote its file"
  DESKHALL_SINGLE_WORKSTATION=1 "$tools/newsprep" "$net1/news/LOBBY.DAT" >"$netfs_logs/override.log" 2>&1 ||
    netfs_fail "with DESKHALL_SINGLE_WORKSTATION=1 newsprep still fails: $(cat "$netfs_logs/override.log")"
  [ "$refusals" = 2 ] || netfs_fail "the defaults were not refused"
  result=0
  netfs_log "$fs: PASSED (refused, naming the options)"
  exit 0
fi

# The network, made through client 1: eight users ALICE (A), BOB (B),
# CAROL (C) ..., a station, a desk menu for ALICE and for BOB. Each writer
# sends as one of the users; every message goes to CAROL.
users=(ALICE BOB CAROL DAVE EVE FRANK GRACE HEIDI)
umask 002
mkdir -p "$net1/news"
(cd "$net1" && printf '%s\n' "${users[@]}" | "$tools/userprep" >"$netfs_logs/userprep.log" 2>&1) ||
  netfs_fail "userprep failed"
"$tools/newsprep" "$net1/news/LOBBY.DAT" >"$netfs_logs/newsprep.log" 2>&1 || netfs_fail "newsprep failed"
for user in ALICE:A BOB:B; do
  "$tools/menuprep" --name "${user%:*}" --delay "$news_delay" --station "Lobby=news/LOBBY.DAT" "$net1/menus/${user#*:}" \
    >>"$netfs_logs/menuprep.log" 2>&1 || netfs_fail "menuprep failed"
done
netfs_wait_for 10 "the network on client 2" test -e "$net2/User.dat"

# One message writer: msgpost of its messages (as user SENDER, to CAROL),
# each tried again while the store is busy (at most 3000 times, 2 ms apart).
message_writer() {
  local dir=$1 name=$2 sender=$3 n try out busy=0
  for ((n = 0; n < messages_each; n++)); do
    local text
    text=$(printf '%s N%03d' "$name" "$n")
    for ((try = 0; try < 3000; try++)); do
      if out=$("$tools/msgpost" --dir "$dir" --sender "$sender" CAROL -- "$text" 2>&1); then
        continue 2
      fi
      case "$out" in
        *busy*) busy=$((busy + 1)); sleep 0.002 ;;
        *) echo "$name: msgpost failed: $out"; return 1 ;;
      esac
    done
    echo "$name: the store stayed busy for message $n"
    return 1
  done
  echo "netfs: $name delivered $messages_each (busy $busy times)"
}

# One broadcaster: newspost of its items, each tried again while the
# station is busy (at most 3000 times, 2 ms apart).
broadcaster() {
  local station=$1 name=$2 n try out
  for ((n = 0; n < items_each; n++)); do
    local text
    text=$(printf '%s N%03d' "$name" "$n")
    for ((try = 0; try < 3000; try++)); do
      if out=$("$tools/newspost" --sender "$name" "$station" "$text" 2>&1); then
        continue 2
      fi
      case "$out" in
        *"in use"*) sleep 0.002 ;;
        *) echo "$name: newspost failed: $out"; return 1 ;;
      esac
    done
    echo "$name: the station stayed busy for item $n"
    return 1
  done
}

writers=()
started=()
for client in 1 2; do
  mp="${netfs_mountpoints[$((client - 1))]}/net"
  for ((w = 1; w <= writers_per_client; w++)); do
    name="C${client}W$w"
    writers+=("$name")
    sender=${users[$(((client - 1) * writers_per_client + w - 1))]}
    netfs_start "writer-$name" timeout 300 bash -c "$(declare -f message_writer); tools='$tools' messages_each=$messages_each message_writer '$mp' '$name' '$sender'"
    started+=("${netfs_pids[-1]}:writer-$name")
    netfs_start "news-$name" timeout 300 bash -c "$(declare -f broadcaster); tools='$tools' items_each=$items_each broadcaster '$mp/news/LOBBY.DAT' '$name'"
    started+=("${netfs_pids[-1]}:news-$name")
  done
done
failed=0
for entry in "${started[@]}"; do
  pid=${entry%%:*}
  if ! wait "$pid"; then
    netfs_log "${entry#*:} failed (see $netfs_logs/${entry#*:}.log)"
    failed=1
  fi
done
netfs_log "$fs: ${#writers[@]} writers done"
grep -h "delivered" "$netfs_logs"/writer-*.log | sed 's/^/  /' || true

writer_list=$(IFS=,; echo "${writers[*]}")
checks=0
# The checks read through client 2, so they see what crossed the network.
env NETFS_STORE_DIR="$net2/C" NETFS_WRITERS="$writer_list" NETFS_COUNT="$messages_each" \
  timeout 120 "$probe" --gtest_filter=NetFs.CheckStore >"$netfs_logs/check-store.log" 2>&1 || checks=1
env NETFS_STATION="$net2/news/LOBBY.DAT" NETFS_WRITERS="$writer_list" NETFS_COUNT="$items_each" \
  timeout 120 "$probe" --gtest_filter=NetFs.CheckStation >"$netfs_logs/check-station.log" 2>&1 || checks=1
grep -h "^netfs:" "$netfs_logs/check-store.log" "$netfs_logs/check-station.log" || true
# The network's own checker over every shared file, through client 2.
if timeout 120 "$tools/deskcheck" "$net2" >"$netfs_logs/deskcheck.log" 2>&1; then
  netfs_log "deskcheck: every file sound"
else
  netfs_log "deskcheck found damage or could not check:"
  sed 's/^/  /' "$netfs_logs/deskcheck.log" | head -n 20
  checks=1
fi

stamp=0
env NETFS_STAMP_WRITER="$net1/news/LOBBY.FLG" NETFS_STAMP_READER="$net2/news/LOBBY.FLG" \
  timeout 60 "$probe" --gtest_filter=NetFs.StampTwoChangesInOneSecond >"$netfs_logs/stamp.log" 2>&1 || stamp=1
grep -h "^netfs:" "$netfs_logs/stamp.log" || true

desk=0
env NETFS_NET1="$net1" NETFS_NET2="$net2" NETFS_NEWS_DELAY="$news_delay" \
  timeout 120 "$probe" --gtest_filter=NetFs.DeskShowsMessageFromOtherClient >"$netfs_logs/desk.log" 2>&1 || desk=1
grep -h "^netfs:\|SKIPPED \[" "$netfs_logs/desk.log" || true

grep -q "^netfs: send to shown" "$netfs_logs/desk.log" || desk=1
# The private mode: eight accounts (temporary uids, their own groups), a
# drop group, the drop program setgid to it in a folder of this machine.
private=0
drop_gid=47950
account_of() { echo $((47950 + $1 + 1)); }
drop_dir="$netfs_mnt-drop"
mkdir -p "$drop_dir"
chmod 755 "$drop_dir"
cp "$tools/msgdrop" "$drop_dir/msgdrop"
chown "root:$drop_gid" "$drop_dir/msgdrop"
chmod 2755 "$drop_dir/msgdrop"
pnet1="${netfs_mountpoints[0]}/private"
pnet2="${netfs_mountpoints[1]}/private"
mkdir -p "$pnet1"
chmod 755 "${netfs_mountpoints[0]}" "$pnet1"
account_options=()
for ((u = 0; u < ${#users[@]}; u++)); do
  letter=$(printf "\\$(printf '%03o' $((65 + u)))")
  account_options+=(--account "$letter=$(account_of $u)")
done
if ! (cd "$pnet1" && printf '%s\n' "${users[@]}" | "$tools/userprep" --private "$drop_gid" "${account_options[@]}" \
      >"$netfs_logs/userprep-private.log" 2>&1); then
  netfs_log "userprep --private failed"
  private=1
fi
netfs_wait_for 10 "the private network on client 2" test -e "$pnet2/PRIVATE.MAP"
started=()
for client in 1 2; do
  mp="${netfs_mountpoints[$((client - 1))]}/private"
  for ((w = 1; w <= writers_per_client; w++)); do
    name="P${client}W$w"
    index=$(((client - 1) * writers_per_client + w - 1))
    uid=$(account_of "$index")
    netfs_start "private-$name" timeout 300 setpriv --reuid="$uid" --regid="$((uid + 100))" --clear-groups -- \
      env -i PATH=/usr/bin:/bin DESKHALL_MSGDROP="$drop_dir/msgdrop" \
      bash -c "$(declare -f message_writer); tools='$tools' messages_each=$messages_each message_writer '$mp' '$name' '${users[$index]}'"
    started+=("${netfs_pids[-1]}:private-$name")
  done
done
private_writers=()
for entry in "${started[@]}"; do
  pid=${entry%%:*}
  private_writers+=("${entry#*:private-}")
  if ! wait "$pid"; then
    netfs_log "${entry#*:} failed (see $netfs_logs/${entry#*:}.log)"
    private=1
  fi
done
private_list=$(IFS=,; echo "${private_writers[*]}")
# The drops still waiting in CAROL's drop folder are taken in by CAROL's
# own msgpost (one message to ALICE) on client 2, as her desk would.
carol=$(account_of 2)
setpriv --reuid="$carol" --regid="$((carol + 100))" --clear-groups -- \
  env -i PATH=/usr/bin:/bin DESKHALL_MSGDROP="$drop_dir/msgdrop" \
  "$tools/msgpost" --dir "$pnet2" ALICE -- "taking in" >"$netfs_logs/private-fold.log" 2>&1 || private=1
env NETFS_STORE_DIR="$pnet2/C" NETFS_WRITERS="$private_list" NETFS_COUNT="$messages_each" \
  timeout 120 "$probe" --gtest_filter=NetFs.CheckStore >"$netfs_logs/check-private-store.log" 2>&1 || private=1
grep -h "^netfs:" "$netfs_logs/check-private-store.log" | sed 's/^netfs:/netfs: private:/' || true
# A third member (DAVE, not a writer to CAROL's store's owner) on client 2.
third=$(account_of 3)
for probe_command in "cat $pnet2/C/Message.dat" "cat $pnet2/C/Message.nx1" "ls $pnet2/C"; do
  if out=$(setpriv --reuid="$third" --regid="$((third + 100))" --clear-groups -- $probe_command 2>&1 >/dev/null); then
    netfs_log "private: a third member could: $probe_command"
    private=1
  else
    case "$out" in
      *"Permission denied"*) ;;
      *) netfs_log "private: $probe_command failed otherwise: $out"; private=1 ;;
    esac
  fi
done
[ "$private" = 0 ] && netfs_log "private: none of it readable by a third member (EACCES)"
rm -rf "$drop_dir"

# A network cut inside a change (GlusterFS): client 1's msgpost is held
# by strace right after its data file write (inside the change, journal and
# record written), its link is cut past the server's ping timeout (set to
# 5 s here), client 2 delivers 10 messages meanwhile, the link comes back,
# client 1 resumes. Client 1 must stop and say so (the lock is lost), every
# message of client 2 be listed, and deskcheck find every file sound on
# both clients.
cut=0
if [ "${fs#glusterfs}" != "$fs" ]; then
  netfs_gluster volume set netfs network.ping-timeout 5 >/dev/null || cut=1
  netfs_start cut-client1 timeout 120 env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}$netfs_traced_asan" \
    strace -qq -o /dev/null -e trace=pwrite64 \
    -e inject=pwrite64:delay_exit=20000000:when=2 \
    "$tools/msgpost" --dir "$net1" --sender ALICE DAVE -- "CUT N000"
  cut_pid=${netfs_pids[-1]}
  sleep 2
  ip -n "$net-c1" link set eth0 down
  sleep 9
  for ((n = 0; n < 10; n++)); do
    text=$(printf 'AFTER N%03d' "$n")
    sent=0
    for ((try = 0; try < 60 && sent == 0; try++)); do
      if "$tools/msgpost" --dir "$net2" --sender BOB DAVE -- "$text" >>"$netfs_logs/cut-client2.log" 2>&1; then
        sent=1
      else
        sleep 0.5
      fi
    done
    [ "$sent" = 1 ] || { netfs_log "cut: client 2 could not deliver $text"; cut=1; }
  done
  ip -n "$net-c1" link set eth0 up
  if wait "$cut_pid"; then
    netfs_log "cut: client 1's msgpost reported success after losing its lock"
    cut=1
  elif grep -q "33\|Lock lost" "$netfs_logs/cut-client1.log"; then
    netfs_log "cut: client 1 told: $(grep -m1 "33\|Lock lost" "$netfs_logs/cut-client1.log")"
  else
    netfs_log "cut: client 1 failed without naming the lost lock:"
    sed 's/^/  /' "$netfs_logs/cut-client1.log" | head -n 10
    cut=1
  fi
  netfs_wait_for 60 "client 1 back" test -e "$net1/User.dat"
  for side in 1 2; do
    dir_var="net$side"
    if timeout 120 "$tools/deskcheck" --repair "${!dir_var}" >"$netfs_logs/cut-deskcheck-$side.log" 2>&1; then
      netfs_log "cut: deskcheck on client $side: every file sound"
    else
      netfs_log "cut: deskcheck on client $side:"
      sed 's/^/  /' "$netfs_logs/cut-deskcheck-$side.log" | head -n 10
      cut=1
    fi
  done
  env NETFS_STORE_DIR="$net2/D" NETFS_WRITERS="AFTER" NETFS_COUNT=10 \
    timeout 120 "$probe" --gtest_filter=NetFs.CheckStore >"$netfs_logs/check-cut-store.log" 2>&1 || cut=1
  grep -h "^netfs:" "$netfs_logs/check-cut-store.log" | sed 's/^netfs:/netfs: cut:/' || true
fi

# A network cut at a later write of a change (GlusterFS and MooseFS):
# client 1's msgpost is held by strace at its first write of the store's
# index (journal and data record written, no index page yet), client 1's
# link goes down, client 2 delivers 10 messages meanwhile (retrying while
# the server still holds client 1's lock: the link comes back once they
# are made, or after 60 s, past GlusterFS's ping timeout of 5 s here and
# its brick's own giving up of a silent client), and the held index write
# resumes after that (75 s after it began). Nothing of client 2's may be lost; client 1 either says that its
# message was delivered, and it is there once, or fails naming the lost
# lock, and it is not there; deskcheck finds every file sound on both
# clients. NETFS_CUT_RUNS runs it that many times (1 unless set).
late=0
late_runs=${NETFS_CUT_RUNS:-1}
late_hold=75   # s: client 1's index write held from its entry
late_down=60   # s: the longest the link stays down
late_writers=""
late_also=""
[ "${fs#glusterfs}" != "$fs" ] && late_writers="AFTER"
[ "${fs#glusterfs}" != "$fs" ] && { netfs_gluster volume set netfs network.ping-timeout 5 >/dev/null || late=1; }
# late_deliver RUN DEADLINE: client 2's 10 deliveries, each retried until
# it is made or the deadline (seconds of this shell) passes.
late_deliver() {
  local run=$1 deadline=$2 n text sent
  for ((n = 0; n < 10; n++)); do
    text=$(printf 'AFTER%d N%03d' "$run" "$n")
    sent=0
    while [ "$sent" = 0 ] && [ "$SECONDS" -lt "$deadline" ]; do
      if timeout 60 "$tools/msgpost" --dir "$net2" --sender BOB DAVE -- "$text"; then
        sent=1
      else
        sleep 0.5
      fi
    done
    [ "$sent" = 1 ] || { echo "could not deliver $text"; return 1; }
  done
  echo "10 delivered"
}
if [ "$fs" = moosefs ] || [ "${fs#glusterfs}" != "$fs" ]; then
  for ((run = 1; run <= late_runs; run++)); do
    netfs_start "late$run-client1" timeout 150 env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}$netfs_traced_asan" \
      strace -qq -o /dev/null -P "$net1/D/Message.nx1" -e trace=pwrite64 \
      -e inject=pwrite64:delay_enter=$((late_hold * 1000000)):when=1 \
      "$tools/msgpost" --dir "$net1" --sender ALICE DAVE -- "CUT$run N000"
    late_pid=${netfs_pids[-1]}
    sleep 2
    ip -n "$net-c1" link set eth0 down
    down_at=$SECONDS
    sleep 6
    netfs_start "late$run-client2" late_deliver "$run" $((SECONDS + 150))
    deliver_pid=${netfs_pids[-1]}
    tick=6
    while [ "$tick" -lt "$late_down" ] && kill -0 "$deliver_pid" 2>/dev/null; do
      sleep 1
      tick=$((tick + 1))
    done
    ip -n "$net-c1" link set eth0 up
    netfs_log "late $run: link down $((SECONDS - down_at)) s"
    delivered=0
    wait "$deliver_pid" && delivered=1
    held=0
    kill -0 "$late_pid" 2>/dev/null && held=1
    late_writers="$late_writers${late_writers:+,}AFTER$run"
    if [ "$delivered" = 1 ] && [ "$held" = 1 ]; then
      netfs_log "late $run: client 2 delivered 10 while client 1's index write was still held"
    elif [ "$delivered" = 1 ] && [ "$fs" = moosefs ]; then
      netfs_log "late $run: client 2 delivered 10 after client 1 ended (client 1's lock was kept through the cut)"
    elif [ "$delivered" = 1 ]; then
      netfs_log "late $run: client 2 delivered only after client 1 ended: the server kept its lock, no late write was tried"
      late=1
    else
      netfs_log "late $run: client 2: $(tail -n 1 "$netfs_logs/late$run-client2.log")"
      late=1
    fi
    if wait "$late_pid"; then
      netfs_log "late $run: client 1 says delivered"
      late_also="$late_also${late_also:+,}CUT$run N000"
    elif grep -q "Lock lost" "$netfs_logs/late$run-client1.log"; then
      netfs_log "late $run: client 1 told: $(grep -m1 "Lock lost" "$netfs_logs/late$run-client1.log")"
    else
      netfs_log "late $run: client 1 failed without naming the lost lock:"
      sed 's/^/  /' "$netfs_logs/late$run-client1.log" | head -n 10
      late=1
    fi
    netfs_wait_for 60 "client 1 back" test -e "$net1/User.dat"
    for side in 1 2; do
      dir_var="net$side"
      if timeout 120 "$tools/deskcheck" "${!dir_var}" >"$netfs_logs/late$run-deskcheck-$side.log" 2>&1; then
        netfs_log "late $run: deskcheck on client $side: every file sound"
      else
        netfs_log "late $run: deskcheck on client $side:"
        sed 's/^/  /' "$netfs_logs/late$run-deskcheck-$side.log" | head -n 10
        late=1
      fi
    done
    env NETFS_STORE_DIR="$net2/D" NETFS_WRITERS="$late_writers" NETFS_COUNT=10 NETFS_ALSO="$late_also" \
      timeout 120 "$probe" --gtest_filter=NetFs.CheckStore >"$netfs_logs/check-late$run-store.log" 2>&1 || late=1
    grep -h "^netfs:" "$netfs_logs/check-late$run-store.log" | sed "s/^netfs:/netfs: late $run:/" || true
    grep -h "missing\|unexpected\|times$" "$netfs_logs/check-late$run-store.log" | head -n 12 || true
    [ "$late" = 0 ] || break
  done
fi

for part in failed checks stamp desk private cut late; do
  if [ "${!part}" != 0 ]; then
    netfs_log "$fs: $part FAILED"
    for log in check-store check-station stamp desk check-private-store check-cut-store; do
      grep -h "Failure\|missing\|unexpected\|times$" "$netfs_logs/$log.log" 2>/dev/null | head -n 20 || true
    done
  fi
done
if [ "$failed$checks$stamp$desk$private$cut$late" = 0000000 ]; then
  result=0
  netfs_log "$fs: PASSED"
  exit 0
fi
exit 1
