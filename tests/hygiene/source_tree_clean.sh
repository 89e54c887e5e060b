#!/usr/bin/env bash
# Whether the test run leaves the source tree as it found it: nothing made,
# changed or removed there that .gitignore does not ignore.
#
#   source_tree_clean.sh start <source dir> <build dir> <state file>
#     notes what `git status` shows before the tests (a developer's own
#     changes are no fault of the tests);
#   source_tree_clean.sh check <source dir> <build dir> <state file>
#     fails, listing them, when files are untracked, modified or removed
#     now that were not, or whose contents changed since the start.
#     Exits 77 (skipped) when the source tree is not a git checkout.
#
# A build directory inside the source tree that .gitignore does not cover
# is left out: the tests write there.
set -u
mode=$1 src=$2 build=$3 state=$4

checkout_problem() {
  command -v git >/dev/null || { echo "git is not installed"; return; }
  local top
  top=$(git -C "$src" rev-parse --show-toplevel 2>&1) || { echo "$src is not a git checkout (${top%%$'\n'*})"; return; }
  [ "$(cd "$top" && pwd -P)" = "$(cd "$src" && pwd -P)" ] || echo "$src is not the top of a git checkout"
}

# One line per entry of `git status`: status, path and a hash of the file
# as it is now ("-" when it is not there).
snapshot() {
  local skip="" entry code path
  case "$(cd "$build" && pwd -P)/" in
    "$(cd "$src" && pwd -P)"/*) skip=$(realpath --relative-to="$src" "$build")/ ;;
  esac
  git -C "$src" --no-optional-locks status --porcelain=v1 -z --untracked-files=all |
    while IFS= read -r -d '' entry; do
      code=${entry:0:2} path=${entry:3}
      # A rename or copy is followed by the name it had.
      case "$code" in R* | C*) IFS= read -r -d '' _ ;; esac
      [ -n "$skip" ] && [ "${path#"$skip"}" != "$path" ] && continue
      if [ -f "$src/$path" ] || [ -L "$src/$path" ]; then
        printf '%s %s %s\n' "$code" "$path" "$(git -C "$src" hash-object --no-filters -- "$path")"
      else
        printf '%s %s -\n' "$code" "$path"
      fi
    done | LC_ALL=C sort
}

problem=$(checkout_problem)
case "$mode" in
  start)
    mkdir -p "$(dirname "$state")"
    if [ -n "$problem" ]; then : >"$state"; else snapshot >"$state"; fi
    ;;
  check)
    if [ -n "$problem" ]; then
      echo "skipped: $problem"
      exit 77
    fi
    [ -f "$state" ] || : >"$state"
    left=$(LC_ALL=C comm -13 "$state" <(snapshot))
    if [ -n "$left" ]; then
      echo "the tests left files in the source tree $src (status, path, contents hash):"
      echo "$left"
      exit 1
    fi
    echo "source tree clean"
    ;;
  *)
    echo "usage: $0 start|check <source dir> <build dir> <state file>" >&2
    exit 2
    ;;
esac
