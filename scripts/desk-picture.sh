#!/usr/bin/env bash
# Renders the picture of the desk in the README (docs/desk.svg) from the real
# screen: starts the demo desk as BOB in a detached tmux terminal of 80 x 25,
# sends ALICE's message first, captures the screen with its colours and
# draws it cell by cell. Needs tmux and python3.
#
#   scripts/desk-picture.sh [demo folder]     (default: a new temporary one)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
folder=${1:-$(mktemp -d)/demo}
session=deskhall-picture-$$
"$root/scripts/demo.sh" --fresh --no-start "$folder" >/dev/null
cd "$folder"

# ALICE sends BOB a message through her desk.
tmux new-session -d -s "$session" -x 80 -y 25 \
  "$root/build/shell/deskhall . menus/A 0 0 1 1 >/dev/null; sleep 1"
sleep 2
tmux send-keys -t "$session" 0 IC Down Space Enter "Lunch at noon? The usual place." Enter Enter Enter Enter
sleep 1
tmux send-keys -t "$session" Escape
sleep 0.5
tmux send-keys -t "$session" Escape
sleep 1.5
tmux kill-session -t "$session" 2>/dev/null || true

# BOB's desk, with the message and the ticker running.
tmux new-session -d -s "$session" -x 80 -y 25 \
  "$root/build/shell/deskhall . menus/B 0 0 1 1 >/dev/null; sleep 1"
sleep 9
tmux capture-pane -e -p -t "$session" | python3 "$root/scripts/ansi_to_svg.py" > "$root/docs/desk.svg"
tmux send-keys -t "$session" Escape
sleep 0.5
tmux kill-session -t "$session" 2>/dev/null || true
echo "wrote $root/docs/desk.svg"
