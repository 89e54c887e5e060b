#!/usr/bin/env bash
# The desk's real paths (delivery, deletion, listing, broadcast, station
# load) against SQLite, Berkeley DB and LMDB doing the same work with the
# same lock and stamp around them, in one run:
#   - the rate of each (operations per second, a plain run),
#   - the system calls per operation (strace, counted between the markers
#     the program writes), and for listings and loads the reads per 4 KiB read,
#   - the instructions per operation (cachegrind: a run of N operations less
#     a run of none, divided by N),
#   - for the delivery, the floor of system calls and the desk's ratio to it.
# Prints markdown tables (the README's performance section comes from them).
# It only measures and prints: nothing in it passes or fails on a figure.
# Build the program in a Release tree for figures worth quoting.
#
# Usage: [REAL_PATHS_STORE_SIZE=n] bench/real_paths_compare.sh [path/to/real_paths_compare] [work directory]
# (the store size: see real_paths_compare.cpp; bench/real_paths_rates.sh
# compares the rates alone at several sizes)
set -euo pipefail
prog=${1:-build/bench/real_paths_compare}
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 1; }
# Without a work directory: a fresh one, removed at the end.
own_work=
work=${2:-}
[ -n "$work" ] || { work=$(mktemp -d "${TMPDIR:-/tmp}/real-paths.XXXXXX"); own_work=$work; }
have_valgrind=1
command -v valgrind >/dev/null || have_valgrind=0
log=$(mktemp)
trap 'rm -f "$log" "$log".*; [ -z "$own_work" ] || rm -rf "$own_work"' EXIT

engines=(desk sqlite bdb lmdb)
ops=(deliver delete list reload broadcast load)
# operations per run: for the rate, under strace, under cachegrind
# (a listing reads REAL_PATHS_STORE_SIZE messages, else 10,000: the rate
# run lists about 200,000 messages in all)
listed=${REAL_PATHS_STORE_SIZE:-10000}
list_runs=$(( 200000 / listed )); [ "$list_runs" -ge 3 ] || list_runs=3
declare -A rate_n=([deliver]=5000 [delete]=5000 [list]=$list_runs [reload]=$list_runs [broadcast]=5000 [load]=200)
declare -A trace_n=([deliver]=200 [delete]=200 [list]=3 [reload]=3 [broadcast]=200 [load]=10)
declare -A grind_n=([deliver]=200 [delete]=200 [list]=2 [reload]=2 [broadcast]=200 [load]=5)

# System calls between the markers, per operation; reads and bytes read.
# A run that fails stops the script with what the program said.
failed() {  # what
  echo "real_paths_compare: $1 failed:" >&2
  grep -v '^@@ ' "$log.err" >&2 || true
  exit 1
}
run() {  # engine op n
  "$prog" "$1" "$2" "$3" "$work/$1" 2>"$log.err" || failed "$1 $2"
}
trace() {  # engine op n
  strace -f -qq -o "$log" "$prog" "$1" "$2" "$3" "$work/$1" >"$log.out" 2>"$log.err" || failed "$1 $2 under strace"
  awk -v n="$3" '
    /write\(2, "@@ begin / { on = 1; next }
    /write\(2, "@@ end /   { on = 0; next }
    on { line = $0; sub(/^[0-9]+ +/, "", line); name = line; sub(/\(.*/, "", name);
         if (name !~ /^[a-z_0-9]+$/) next;
         calls++;
         if (name == "read" || name == "pread64" || name == "preadv" || name == "readv") {
           reads++; r = line; sub(/.*= /, "", r); if (r + 0 > 0) bytes += r }
         if (name == "mmap") maps++ }
    END { printf "%.1f %.1f %.0f %.1f\n", calls / n, reads / n, bytes / n, maps / n }' "$log"
}

# Instructions per operation.
grind() {  # engine op n
  local total base
  total=$(valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
            "$prog" "$1" "$2" "$3" "$work/$1" 2>&1 >/dev/null | awk '/I +refs:/ { gsub(",", "", $NF); print $NF }')
  base=$(valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null \
            "$prog" "$1" "$2" 0 "$work/$1" 2>&1 >/dev/null | awk '/I +refs:/ { gsub(",", "", $NF); print $NF }')
  [ -n "$total" ] && [ -n "$base" ] || { echo "real_paths_compare: $1 $2 under cachegrind failed" >&2; exit 1; }
  awk -v t="$total" -v b="$base" -v n="$3" 'BEGIN { printf "%.0f\n", (t - b) / n }'
}

declare -A rate calls reads bytes instr
depth=0
for op in "${ops[@]}"; do
  for e in "${engines[@]}"; do
    line=$(run "$e" "$op" "${rate_n[$op]}")
    read -r _ _ _ _ r d <<< "$line"
    rate[$e.$op]=$r
    line=$(trace "$e" "$op" "${trace_n[$op]}")
    read -r c rd by _ <<< "$line"
    [ "$e.$op" = desk.deliver ] && read -r _ _ _ _ _ depth < "$log.out"
    calls[$e.$op]=$c; reads[$e.$op]=$rd; bytes[$e.$op]=$by
    if [ $have_valgrind = 1 ]; then instr[$e.$op]=$(grind "$e" "$op" "${grind_n[$op]}"); else instr[$e.$op]="-"; fi
  done
done

echo "### The desk's paths against SQLite, Berkeley DB and LMDB (same lock and stamp)"
echo
echo "| operation | engine | ops/s | desk's rate ÷ its | system calls / op | instructions / op | desk's instructions ÷ its |"
echo "|---|---|---:|---:|---:|---:|---:|"
for op in "${ops[@]}"; do
  for e in "${engines[@]}"; do
    awk -v op="$op" -v e="$e" -v r="${rate[$e.$op]}" -v dr="${rate[desk.$op]}" -v c="${calls[$e.$op]}" \
        -v i="${instr[$e.$op]}" -v di="${instr[desk.$op]}" 'BEGIN {
      ratio = (e == "desk") ? "" : sprintf("%.2fx", dr / r);
      ir = (e == "desk" || i == "-" || i + 0 == 0) ? "" : sprintf("%.3f", di / i);
      printf "| %s | %s | %.0f | %s | %s | %s | %s |\n", op, e, r, ratio, c, i, ir }'
  done
done
echo
echo "### Reads of a listing and a window's reload ($listed messages) and of a station load (2000 items)"
echo
echo "| operation | engine | reads / op | KiB read / op | reads per 4 KiB |"
echo "|---|---|---:|---:|---:|"
for op in list reload load; do
  for e in "${engines[@]}"; do
    awk -v op="$op" -v e="$e" -v rd="${reads[$e.$op]}" -v by="${bytes[$e.$op]}" 'BEGIN {
      per = by >= 4096 ? sprintf("%.2f", rd / (by / 4096)) : "- (mapped)";
      printf "| %s | %s | %s | %.0f | %s |\n", op, e, rd, by / 1024, per }'
  done
done
echo
# The floor of a delivery: what the stored format and the guarantees need
# (all or nothing through the rollback journal included).
floor=$((4 + 3 + 5 + 5 + depth + 4 + 2))
echo "### Floor of system calls of the desk's delivery (index depth $depth)"
echo
echo "| part | calls |"
echo "|---|---:|"
echo "| store directory resolved beneath the user directory: open the user directory, openat2 the store, close both | 4 |"
echo "| lock: open the lock file, take the lock, close it | 3 |"
echo "| data file: open, read the header, its size, write the record, close | 5 |"
echo "| index: open, read the header, its size, read the $depth pages down to the leaf, write the leaf, close | $((5 + depth)) |"
echo "| journal: create it, write the bytes about to be overwritten, remove it (the commit), close it | 4 |"
echo "| stamp: make a new empty file, rename it over the stamp | 2 |"
echo "| **floor** | **$floor** |"
awk -v c="${calls[desk.deliver]}" -v f="$floor" 'BEGIN { printf "\nThe desk'"'"'s delivery: %s calls, %.2fx its floor.\n", c, c / f }'
