#!/usr/bin/env bash
# Runs keyfiles_sqlite_bench once per configuration under strace and prints
# the system calls per operation of each phase (deliver, list, delete),
# counted between the markers the benchmark writes to stderr.
#
# Usage: bench/keyfiles_sqlite_syscalls.sh [path/to/keyfiles_sqlite_bench] [data directory]
set -euo pipefail
bench=${1:-build/bench/keyfiles_sqlite_bench}
command -v strace >/dev/null || { echo "strace is needed" >&2; exit 1; }
# Without a data directory: a fresh one, removed at the end.
own_dir=
dir=${2:-}
[ -n "$dir" ] || { dir=$(mktemp -d "${TMPDIR:-/tmp}/keyfiles-bench.XXXXXX"); own_dir=$dir; }
log=$(mktemp)
trap 'rm -f "$log"; [ -z "$own_dir" ] || rm -rf "$own_dir"' EXIT
printf '%-15s %-8s %8s %12s %8s   %s\n' config phase ops syscalls per-op "most frequent calls per op"
for mode in engine sqlite-default sqlite-nosync; do
  strace -f -qq -o "$log" "$bench" "$mode" "$dir" >/dev/null 2>&1
  awk -v mode="$mode" '
    /write\(2, "@@ begin / { split($0, a, "@@ begin "); split(a[2], b, "\\\\n"); split(b[1], c, " ");
                             phase = c[2]; counting = 1; n = 0; delete calls; next }
    /write\(2, "@@ end /   { counting = 0;
                             top = "";
                             for (k = 0; k < 4; k++) { best = ""; bv = 0;
                               for (s in calls) if (calls[s] > bv) { bv = calls[s]; best = s }
                               if (best == "") break;
                               top = top sprintf("%s %.1f  ", best, bv / 5000); delete calls[best] }
                             printf "%-15s %-8s %8d %12d %8.1f   %s\n", mode, phase, 5000, n, n / 5000, top; next }
    counting { line = $0; sub(/^[0-9]+ +/, "", line); name = line; sub(/\(.*/, "", name);
               if (name ~ /^[a-z_0-9]+$/) { n++; calls[name]++ } }
  ' "$log"
done
