#!/usr/bin/env bash
# Builds deskhall, makes a demo network in a folder and starts the desk in
# this terminal.
#
#   scripts/demo.sh [options] [folder]        (folder default: ./demo)
#
# The network: users ALICE (A), BOB (B) and CAROL (C) with their message
# stores, a menu for each in <folder>/menus/<letter>, and two stations,
# news/LOBBY.DAT (with a first news item) and news/SPORT.DAT (empty: "No
# News!"). Running it again keeps what is there (users, messages, menus,
# news); --fresh makes the network anew.
set -euo pipefail

usage() {
  cat <<'TEXT'
Usage: scripts/demo.sh [options] [folder]
Builds everything, makes a demo network in the folder (default ./demo) and
starts the desk as user A (ALICE) in this terminal. An existing network in
the folder is kept; nothing in it is emptied.
  --fresh           remove the demo network's files first and make it anew
  --user LETTER     start the desk as A (ALICE), B (BOB) or C (CAROL)
  --no-build        do not configure and build (the programs must exist)
  --build-dir DIR   the CMake build directory (default: build in the source tree)
  --no-start        make the network only; do not start the desk
  --help            show this text
TEXT
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="$root/build"
folder=./demo
fresh=0
build=1
start=1
user=A
while [ $# -gt 0 ]; do
  case "$1" in
    --fresh) fresh=1 ;;
    --no-build) build=0 ;;
    --no-start) start=0 ;;
    --build-dir) [ $# -ge 2 ] || { usage >&2; exit 2; }; build_dir=$2; shift ;;
    --user) [ $# -ge 2 ] || { usage >&2; exit 2; }; user=$2; shift ;;
    --help|-h) usage; exit 0 ;;
    -*) echo "demo.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) folder=$1 ;;
  esac
  shift
done
case "$user" in
  A|B|C) ;;
  *) echo "demo.sh: --user is A, B or C" >&2; exit 2 ;;
esac
build_dir=$(mkdir -p "$build_dir" && cd "$build_dir" && pwd)

if [ "$build" = 1 ]; then
  # Only what building and running the desk needs: no test packages, no
  # servers (scripts/test.sh installs the rest).
  "$root/scripts/install-deps.sh" --build
  # A build directory made here builds the programs alone; one configured
  # before (by scripts/test.sh, with the tests) keeps its settings.
  options=()
  [ -f "$build_dir/CMakeCache.txt" ] || options=(-DDESKHALL_TESTS=OFF -DDESKHALL_BENCH=OFF)
  cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
  # Only what is really built shows: the lines of targets that are up to
  # date are left out, so an up-to-date tree builds without a word.
  cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" \
    --target deskhall userprep newsprep newspost menuprep deskrun 2>&1 |
    { grep -v -E '^\[ *[0-9]+%\] Built target |^Consolidate compiler generated dependencies of target |^ninja: no work to do' || true; }
fi
tools="$build_dir/tools"
desk="$build_dir/shell/deskhall"
for program in "$tools/userprep" "$tools/newsprep" "$tools/newspost" "$tools/menuprep" "$tools/deskrun" "$desk"; do
  [ -x "$program" ] || { echo "demo.sh: $program is missing; build first (without --no-build)" >&2; exit 1; }
done

# Everything the network holds is readable and writable by the group.
umask 002
mkdir -p "$folder"
cd "$folder"

if [ "$fresh" = 1 ]; then
  # Only the demo's own names, never anything else in the folder.
  rm -rf User.dat User.nx1 A B C menus news VIRIDED.ERR
fi

# Users and their message stores. userprep makes the user list anew, so it
# runs only when there is none; it never empties a message store.
if [ ! -e User.dat ] || [ ! -e User.nx1 ]; then
  printf 'ALICE\nBOB\nCAROL\n\n\n\n\n\n' | "$tools/userprep"
fi

# Stations: the desk opens them by these paths, relative to this folder
# (newsprep makes news/ as the network's own).
if [ ! -e news/LOBBY.DAT ]; then
  "$tools/newsprep" news/LOBBY.DAT
  "$tools/newspost" --sender ALICE news/LOBBY.DAT "Welcome to the deskhall demo network!"
fi
if [ ! -e news/SPORT.DAT ]; then
  "$tools/newsprep" news/SPORT.DAT
fi

# A menu for each user; the menu directory's last letter is the user's.
names=(ALICE BOB CAROL)
letters=(A B C)
for i in 0 1 2; do
  dir="menus/${letters[$i]}"
  if [ ! -e "$dir/MM.DAT" ]; then
    "$tools/menuprep" --name "${names[$i]}" \
      --station "Lobby=news/LOBBY.DAT" --station "Sports=news/SPORT.DAT" "$dir"
  fi
done

if [ "$start" = 0 ]; then
  echo "Demo network ready in $(pwd)"
  echo "Start the desk with: (cd $(pwd) && $tools/deskrun --shell $desk --pause . menus/$user)"
  exit 0
fi
exec "$tools/deskrun" --shell "$desk" --pause . "menus/$user"
