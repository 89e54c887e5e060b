#!/usr/bin/env bash
# Fails when a layer includes a higher one, or when code outside platform/
# includes an operating-system or terminal header.
#   check_layers.sh <source root>
set -u
root=${1:-.}
cd "$root" || exit 2
layers=(platform console keyfiles windows messaging news shell tools)
status=0
for i in "${!layers[@]}"; do
  layer=${layers[$i]}
  allowed=("${layers[@]:0:$((i + 1))}")
  # tools sit beside the shell: they may use every layer but the shell.
  [ "$layer" = tools ] && allowed=(platform console keyfiles windows messaging news tools)
  pattern=$(IFS='|'; echo "${allowed[*]}")
  while IFS= read -r hit; do
    echo "layer violation: $hit"
    status=1
  done < <(grep -n -E '^#include "' "$layer"/*.h "$layer"/*.cpp 2>/dev/null |
           grep -v -E "#include \"($pattern)/" )
  if [ "$layer" != platform ]; then
    while IFS= read -r hit; do
      echo "operating-system header outside platform/: $hit"
      status=1
    done < <(grep -n -E '^#include <(unistd\.h|fcntl\.h|sys/|termios\.h|signal\.h|dirent\.h|poll\.h|pthread\.h|curses\.h|ncurses|term\.h|pty\.h|spawn\.h|dlfcn\.h)' \
             "$layer"/*.h "$layer"/*.cpp 2>/dev/null)
  fi
done
[ "$status" = 0 ] && echo "layers ok"
exit "$status"
