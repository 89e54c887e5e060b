#!/usr/bin/env bash
# Fails when a layer includes a higher one, or when code outside platform/
# includes an operating-system or terminal header.
#   check_layers.sh <source root>
set -u
root=${1:-.}
cd "$root" || exit 2
layers=(platform console keyfiles windows sharing messaging news shell tools)
# What each layer may include besides itself. The console and the keyed-file
# engine both sit on the platform alone and never include each other (the
# engine shows its fatal report through platform::ReportScreen). Messaging
# and news both sit on the layer of shared-file changes and never include
# each other's code; the shell and the tools use both (the tools never the
# shell).
declare -A below=(
  [platform]=""
  [console]="platform"
  [keyfiles]="platform"
  [windows]="platform console keyfiles"
  [sharing]="platform console keyfiles windows"
  [messaging]="platform console keyfiles windows sharing"
  [news]="platform console keyfiles windows sharing"
  [shell]="platform console keyfiles windows sharing messaging news"
  [tools]="platform console keyfiles windows sharing messaging news"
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
