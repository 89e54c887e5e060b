#!/usr/bin/env bash
# Fails when a layer includes a higher one, when code outside platform/
# and terminal/ includes an operating-system or terminal header, or when
# the tests of a layer (tests/<layer>/) include, themselves or through the
# test headers they include, a higher layer's header or the tests of a
# higher layer.
#   check_layers.sh <source root>
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=layer_table.sh
source "$here/layer_table.sh"
root=${1:-.}
cd "$root" || exit 2
status=0
for layer in "${layers[@]}"; do
  read -r -a allowed <<<"${below[$layer]} $layer"
  pattern=$(IFS='|'; echo "${allowed[*]}")
  while IFS= read -r hit; do
    echo "layer violation: $hit"
    status=1
  done < <(grep -n -E '^#include "' "$layer"/*.h "$layer"/*.cpp 2>/dev/null |
           grep -v -E "#include \"($pattern)/" )
  if [ "$layer" != platform ] && [ "$layer" != terminal ]; then
    while IFS= read -r hit; do
      echo "operating-system header outside platform/ and terminal/: $hit"
      status=1
    done < <(grep -n -E '^#include <(unistd\.h|fcntl\.h|sys/|termios\.h|signal\.h|dirent\.h|poll\.h|pthread\.h|curses\.h|ncurses|term\.h|pty\.h|spawn\.h|dlfcn\.h)' \
             "$layer"/*.h "$layer"/*.cpp 2>/dev/null)
  fi
done

# The project headers a file includes, itself and through the test headers
# it includes, one "<includer> <header>" line each.
test_includes() {
  local -A seen=()
  local queue=("$1") file header
  while [ "${#queue[@]}" -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while IFS= read -r header; do
      echo "$file $header"
      if [[ "$header" == tests/* ]] && [ -f "$header" ] && [ -z "${seen[$header]:-}" ]; then
        seen[$header]=1
        queue+=("$header")
      fi
    done < <(sed -n -E 's/^#include "([^"]+)".*/\1/p' "$file")
  done
}

for folder in "${test_folders[@]}"; do
  read -r -a allowed <<<"${below[$folder]} $folder"
  for file in tests/"$folder"/*.h tests/"$folder"/*.cpp; do
    [ -f "$file" ] || continue
    while read -r includer header; do
      top=${header%%/*}
      if [ "$top" = tests ]; then
        rest=${header#tests/}
        top=${rest%%/*}
        # tests/support is shared; its headers are held to the layer of
        # every test that includes them.
        [ "$top" = support ] && continue
        [[ " ${test_folders[*]} " == *" $top "* ]] || continue
      elif [[ " ${layers[*]} " != *" $top "* ]]; then
        continue
      fi
      if [[ " ${allowed[*]} " != *" $top "* ]]; then
        via=""
        [ "$includer" != "$file" ] && via=" (through $includer)"
        echo "test layer violation: $file includes $header$via"
        status=1
      fi
    done < <(test_includes "$file")
  done
done
[ "$status" = 0 ] && echo "layers ok"
exit "$status"
