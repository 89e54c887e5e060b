#!/usr/bin/env bash
# The layering checks fail on planted violations: each one is planted in a
# scratch copy (of the sources, or of the build's test programs and link
# lines), never in the source or build tree, and must make its check fail
# and name the file; the unchanged copy must pass.
#   check_layering_catches.sh <source root> <build directory>
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=layer_table.sh
source "$here/layer_table.sh"
root=${1:?usage: check_layering_catches.sh <source root> <build directory>}
build=$(cd "${2:?usage: check_layering_catches.sh <source root> <build directory>}" && pwd) || exit 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/layering_catches.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
status=0

# expect <pass|fail> <what the output must name> <what> <command...>
expect() {
  local want=$1 named=$2 what=$3
  shift 3
  local output code
  output=$("$@" 2>&1)
  code=$?
  if [ "$want" = pass ] && [ "$code" != 0 ]; then
    echo "FAILED: $what: the check failed on the unchanged copy:"
    echo "$output" | head -n 5
    status=1
  elif [ "$want" = fail ] && [ "$code" = 0 ]; then
    echo "FAILED: $what: the check passed a planted violation"
    status=1
  elif [ "$want" = fail ] && ! grep -q -F -- "$named" <<<"$output"; then
    echo "FAILED: $what: the check failed without naming $named:"
    echo "$output" | head -n 5
    status=1
  else
    echo "ok: $what"
  fi
}

# --- includes: a copy of the layers' folders and of tests/ ---------------
sources="$scratch/src"
mkdir -p "$sources"
for folder in "${layers[@]}" tests; do
  cp -r "$root/$folder" "$sources/"
done
checker=("bash" "$here/check_layers.sh" "$sources")
expect pass "" "the copy as it is" "${checker[@]}"

first() { find "$sources/tests/$1" -maxdepth 1 -name '*.cpp' | sort | head -n 1; }
# plant <file> <line>: the line added to the file, until restore.
plant() { cp "$1" "$1.kept" && echo "$2" >>"$1"; }
restore() { mv "$1.kept" "$1"; }

target=$(first stores)
plant "$target" '#include "console/console.h"'
expect fail "${target#"$sources"/}" "tests/stores includes console/" "${checker[@]}"
restore "$target"

target=$(first keyfiles)
plant "$target" '#include "tests/shell/shell_fixture.h"'
expect fail "${target#"$sources"/}" "tests/keyfiles includes the shell's tests" "${checker[@]}"
restore "$target"

support="$sources/tests/support/shared_bytes.h"
plant "$support" '#include "windows/list_window.h"'
expect fail "through tests/support/shared_bytes.h" "a support header of tests/sharing includes windows/" \
  "${checker[@]}"
restore "$support"

# --- links: the build's programs and link lines, in a scratch build -------
fake="$scratch/build"
mkdir -p "$fake/tests" "$fake/libraries"
find "$build" -name 'libdeskhall_*.a' -not -path '*/CMakeFiles/*' -exec ln -s {} "$fake/libraries/" \;
linked() {  # linked <folder> <as folder>: test_<folder> of the build, named test_<as>
  ln -s "$build/tests/test_$1" "$fake/tests/test_$2"
  if [ -f "$build/tests/CMakeFiles/test_$1.dir/link.txt" ]; then
    mkdir -p "$fake/tests/CMakeFiles/test_$2.dir"
    cp "$build/tests/CMakeFiles/test_$1.dir/link.txt" "$fake/tests/CMakeFiles/test_$2.dir/link.txt"
  fi
}
links=("bash" "$here/check_test_links.sh" "$fake" "$fake/tests/test_stores")
if [ ! -x "$build/tests/test_stores" ] || [ ! -x "$build/tests/test_console" ]; then
  echo "FAILED: no test_stores or test_console in $build/tests"
  exit 1
fi
linked stores stores
expect pass "" "test_stores as built" "${links[@]}"

link_txt="$fake/tests/CMakeFiles/test_stores.dir/link.txt"
if [ -f "$link_txt" ]; then
  cp "$link_txt" "$link_txt.kept"
  sed -i -e 's#$# ../console/libdeskhall_console.a#' "$link_txt"
  expect fail "test_stores links deskhall_console" "test_stores's link line names the console" "${links[@]}"
  mv "$link_txt.kept" "$link_txt"
fi

# The console's tests' program standing in for the keyed files': it
# carries code of the terminal and the console.
linked console keyfiles
rm -rf "$fake/tests/CMakeFiles/test_keyfiles.dir"
links+=("$fake/tests/test_keyfiles")
expect fail "test_keyfiles carries code of deskhall_console" "a keyfiles test program with console code" \
  "${links[@]}"

[ "$status" = 0 ] && echo "the layering checks catch every planted violation"
exit "$status"
