#!/usr/bin/env bash
# The rates of the desk's real paths against SQLite, Berkeley DB and LMDB
# (real_paths_compare: the same lock and stamp around each engine) at
# several store sizes, in one run: for each size and operation the engines
# run in turn, `rounds` times, and the best rate of each is kept (the
# machine may be shared: the best of interleaved runs is the least
# disturbed one). Prints a markdown table with the desk's ratio to each
# engine and whether each target holds: a delivery at least 1.2x Berkeley
# DB, 3x SQLite and 2x LMDB, a deletion at least 1.2x Berkeley DB, the
# message window's reload at least 1.2x LMDB keeping the same items, every
# other operation ahead of the fastest other engine.
# A run that fails stops the script loudly, with the program's message.
# It only measures and prints: nothing in it passes or fails on a figure.
#
# Usage: bench/real_paths_rates.sh [path/to/real_paths_compare] [sizes] [rounds]
#   sizes: store sizes separated by commas (default 1000,10000,100000)
#   REAL_PATHS_OPS: the operations, separated by commas (default all:
#   deliver,delete,list,reload,broadcast,load)
set -euo pipefail
prog=${1:-build/bench/real_paths_compare}
IFS=, read -r -a sizes <<< "${2:-1000,10000,100000}"
rounds=${3:-3}
[ -x "$prog" ] || { echo "real_paths_rates: $prog is not built" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/real-rates.XXXXXX")
trap 'rm -rf "$work"' EXIT

engines=(desk sqlite bdb lmdb)
IFS=, read -r -a ops <<< "${REAL_PATHS_OPS:-deliver,delete,list,reload,broadcast,load}"
# One run; its result line on stdout. A run that fails stops the script
# with what the program said: no table is made of missing figures.
run() {  # size engine op n
  local out
  if ! out=$(REAL_PATHS_STORE_SIZE=$1 "$prog" "$2" "$3" "$4" "$work/$2" 2>"$work/stderr"); then
    echo "real_paths_rates: $2 $3 at store size $1 failed:" >&2
    grep -v '^@@ ' "$work/stderr" >&2 || true
    exit 1
  fi
  echo "$out"
}
declare -A best
for size in "${sizes[@]}"; do
  list_runs=$(( 200000 / size )); [ "$list_runs" -ge 3 ] || list_runs=3
  declare -A n=([deliver]=5000 [delete]=5000 [list]=$list_runs [reload]=$list_runs [broadcast]=5000 [load]=200)
  for op in "${ops[@]}"; do
    for ((r = 0; r < rounds; r++)); do
      for e in "${engines[@]}"; do
        line=$(run "$size" "$e" "$op" "${n[$op]}")
        read -r _ _ _ _ rate _ <<< "$line"
        key=$size.$op.$e
        best[$key]=$(awk -v a="${best[$key]:-0}" -v b="$rate" 'BEGIN { print (b > a) ? b : a }')
      done
    done
  done
done

echo "| store | operation | desk | SQLite | Berkeley DB | LMDB | desk ÷ SQLite | desk ÷ LMDB | desk ÷ fastest other | target |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---|"
for size in "${sizes[@]}"; do
  for op in "${ops[@]}"; do
    awk -v size="$size" -v op="$op" -v d="${best[$size.$op.desk]}" -v s="${best[$size.$op.sqlite]}" \
        -v b="${best[$size.$op.bdb]}" -v l="${best[$size.$op.lmdb]}" 'BEGIN {
      fastest = s; if (b > fastest) fastest = b; if (l > fastest) fastest = l;
      label = (size >= 1000 && size % 1000 == 0) ? (size / 1000) "k" : size;
      met = d > fastest;
      target = "ahead of every engine";
      if (op == "deliver") { met = d >= 1.2 * b && d >= 3 * s && d >= 2 * l; target = "1.2x Berkeley DB, 3x SQLite, 2x LMDB" }
      if (op == "delete") { met = d >= 1.2 * b; target = "1.2x Berkeley DB" }
      if (op == "reload") { met = d >= 1.2 * l; target = "1.2x LMDB keeping the same items" }
      printf "| %s | %s | %.0f | %.0f | %.0f | %.0f | %.2fx | %.2fx | %.2fx | %s: %s |\n",
             label, op, d, s, b, l, d / s, d / l, d / fastest, target, met ? "met" : "**missed**" }'
  done
done
