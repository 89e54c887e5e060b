# The layers and what each may use, for the layering checks (sourced).
# `below[L]` lists what layer L may include or link besides itself. The
# storage layers (keyfiles, sharing, stores) know nothing of the screen:
# no console and no window. Messaging and news are the windows of the
# stores and never include each other's code; the shell and the tools use
# both (the tools never the shell).
layers=(platform terminal keyfiles sharing stores console windows messaging news shell tools)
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

# The test folders, tests/<folder>/ -> test_<folder>: one per layer, using
# that layer and the ones below it; the private network's tests run the
# tools, the end-to-end tests every program.
test_folders=("${layers[@]}" private e2e)
below[private]="${below[tools]} tools"
below[e2e]="${below[tools]} tools shell"

# The layer whose code a library of the project holds (deskhall_<name>).
library_layer() {
  case "$1" in
    senders) echo tools ;;
    *) echo "$1" ;;
  esac
}
