#!/usr/bin/env bash
# Fails when a layer includes a higher one, or when code outside platform/
# and terminal/ includes an operating-system or terminal header.
#   check_layers.sh <source root>
set -u
root=${1:-.}
cd "$root" || exit 2
layers=(platform terminal keyfiles sharing stores console windows messaging news shell tools)
# What each layer may include besides itself. The storage layers
# (keyfiles, sharing, stores) know nothing of the screen: no console and no
# window. Messaging and news are the windows of the stores and never
# include each other's code; the shell and the tools use both (the tools
# never the shell).
declare -A below=(
  [platform]=""
  [terminal]="platform"
  [keyfiles]="platform"
  [sharing]="platform keyfiles"
  [stores]="platform keyfiles sharing"
  [console]="platform terminal"
  [windows]="platform terminal keyfiles sharing stores console"
  [messaging]="platform terminal keyfiles sharing stores console windows"
  [news]="platform terminal keyfiles sharing stores console windows"
  [shell]="platform terminal keyfiles sharing stores console windows messaging news"
  [tools]="platform terminal keyfiles sharing stores console windows messaging news"
)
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
[ "$status" = 0 ] && echo "layers ok"
exit "$status"
