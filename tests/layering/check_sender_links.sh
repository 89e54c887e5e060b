#!/usr/bin/env bash
# Fails when a command-line sender (msgpost, newspost) carries code of the
# screen: any symbol of the terminal, console or window layers, or of the windows of
# messages and news, linked into the program.
#   check_sender_links.sh <program> [<program> ...]
set -u
status=0
for program in "$@"; do
  if [ ! -x "$program" ]; then
    echo "missing program: $program"
    status=1
    continue
  fi
  hits=$(nm -C "$program" 2>/dev/null | grep -E ' (terminal|console|windows)::|messaging::(MessageWindow|MessageCenter|UserListWindow|SendMessage)|news::(NewsWindow|Stations|NewsDialog)' | head -5)
  if [ -n "$hits" ]; then
    echo "screen code linked into $(basename "$program"):"
    echo "$hits"
    status=1
  fi
done
[ "$status" = 0 ] && echo "senders link no screen code"
exit "$status"
