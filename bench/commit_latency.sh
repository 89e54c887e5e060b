#!/usr/bin/env bash
# Commit-to-screen latency of a message and of a broadcast on a local disk,
# for 1, 10 and 100 desks at news delays 60 and 999, and the file calls of
# an idle desk (what 1000 idle desks would ask of the file server), in one
# run. The network
# file systems: bench/commit_latency_netfs.sh.
#
# Usage: bench/commit_latency.sh [build directory] [rounds]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-20}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/latency-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
tools="$build/tools"
bench_network() {  # DIR: two users, a station, menus of A at both delays
  (
    cd "$1"
    printf 'ALICE\nBOB\n\n\n\n\n\n\n' | "$tools/userprep" >/dev/null
    mkdir -p news
    "$tools/newsprep" news/LOBBY.DAT >/dev/null
    for delay in 60 999; do
      "$tools/menuprep" --name ALICE --delay "$delay" --station "Lobby=news/LOBBY.DAT" "menus$delay/A" >/dev/null
    done
  )
}
bench_network "$work"
echo "local disk ($(stat -f -c %T "$work")), $rounds changes per line:"
for kind in latency latency-news; do
  for delay in 60 999; do
    for desks in 1 10 100; do
      python3 "$here/commit_latency.py" "$kind" "$build" "$work" "$work" "$desks" "$delay" "$rounds"
    done
  done
done
for delay in 60 999; do
  python3 "$here/commit_latency.py" idle "$build" "$work" "$delay" 10
done
