#!/usr/bin/env bash
# Fails when a test program links a layer above its own: test_<folder>
# (tests/<folder>/) may link only the libraries of its layer and the layers
# below it (tests/layering/layer_table.sh), besides the test support
# libraries. Checked twice: on the link line that the build wrote, and on
# the program itself, where no symbol defined by a higher layer's library
# may be defined.
#   check_test_links.sh <build directory> <test program> [<test program> ...]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=layer_table.sh
source "$here/layer_table.sh"
build=${1:?usage: check_test_links.sh <build directory> <test program>...}
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/test_links.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT

# The link command of a program of tests/: Makefiles keep it in link.txt,
# Ninja gives it with -t commands; "" when neither can.
link_line() {
  local name=$1
  local txt="$build/tests/CMakeFiles/$name.dir/link.txt"
  if [ -f "$txt" ]; then
    cat "$txt"
  elif [ -f "$build/build.ninja" ] && command -v ninja >/dev/null; then
    ninja -C "$build" -t commands "tests/$name" 2>/dev/null | tail -n 1
  fi
}

# The strong global symbols that a library of the project defines, sorted
# (weak ones, such as inline functions and templates, are everyone's).
defined_symbols() {
  nm --defined-only -g -P "$1" 2>/dev/null | awk '$2 ~ /^[TDBR]$/ { print $1 }' | sort -u
}

# The library deskhall_<name> as built, found below the build directory.
library_file() {
  find "$build" -name "libdeskhall_$1.a" -not -path '*/CMakeFiles/*' 2>/dev/null | head -n 1
}

status=0
checked=0
for program in "$@"; do
  name=$(basename "$program")
  folder=${name#test_}
  if [ ! -x "$program" ] || [ "$name" = "$folder" ] || [ -z "${below[$folder]+set}" ]; then
    echo "not a test program of a layer: $program"
    status=1
    continue
  fi
  checked=$((checked + 1))
  read -r -a allowed <<<"${below[$folder]} $folder"
  line=$(link_line "test_$folder")
  if [ -z "$line" ]; then
    echo "test_$folder: no link line found (only the symbols are checked)"
  fi
  while IFS= read -r library; do
    case "$library" in test_*) continue ;; esac
    layer=$(library_layer "$library")
    if [[ " ${allowed[*]} " != *" $layer "* ]]; then
      echo "test_$folder links deskhall_$library, of the layer $layer above its own"
      status=1
    fi
  done < <(grep -o -E 'libdeskhall_[a-z_]+\.a' <<<"$line" | sed -E 's/^libdeskhall_(.*)\.a$/\1/' | sort -u)
  defined_symbols "$program" >"$scratch/program"
  for library in "${layers[@]}" senders; do
    layer=$(library_layer "$library")
    [[ " ${allowed[*]} " == *" $layer "* ]] && continue
    archive=$(library_file "$library")
    [ -n "$archive" ] || continue
    [ -f "$scratch/lib_$library" ] || defined_symbols "$archive" >"$scratch/lib_$library"
    hits=$(comm -12 "$scratch/program" "$scratch/lib_$library" | head -n 3)
    if [ -n "$hits" ]; then
      echo "test_$folder carries code of deskhall_$library (layer $layer above its own):"
      c++filt <<<"$hits" | sed 's/^/  /'
      status=1
    fi
  done
done
if [ "$checked" = 0 ]; then
  echo "no test program checked"
  exit 1
fi
[ "$status" = 0 ] && echo "test programs link only their layers ($checked checked)"
exit "$status"
