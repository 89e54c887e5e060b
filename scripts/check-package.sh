#!/usr/bin/env bash
# Makes the Debian package from a configured and built tree (default:
# build), unpacks it into a scratch root with dpkg -x and checks it as an
# installed system would have it: every program runs with --version, the
# programs carry no debug information, the man pages, README, network page,
# changelog and copyright file are there, the description names every
# program, the package names its dependencies (adduser for the postinst),
# the postinst makes the drop group and keeps a local dpkg-statoverride
# (run against stand-in commands, nothing of this machine changes), and
# lintian finds no error and no warning.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

if ! (cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log" >&2
  exit 1
fi
deb=$(ls "$scratch"/out/deskhall_*.deb)
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || { echo "no Depends in the package" >&2; exit 1; }
echo "depends: $depends"
case ", $depends," in
  *", adduser,"* | *", adduser ("*) ;;
  *) echo "the package does not depend on adduser, which its postinst uses" >&2; exit 1 ;;
esac
description=$(dpkg-deb -f "$deb" Description)

root="$scratch/root"
dpkg -x "$deb" "$root"
for program in deskhall deskrun userprep newsprep menuprep newspost msgpost deskcheck msgdrop; do
  binary="$root/usr/bin/$program"
  [ -x "$binary" ] || { echo "missing: /usr/bin/$program" >&2; exit 1; }
  if readelf -S "$binary" | grep -q '\.debug_'; then
    echo "not stripped: /usr/bin/$program" >&2
    exit 1
  fi
  version=$("$binary" --version)
  case "$version" in
    "$program "*) echo "$version" ;;
    *) echo "/usr/bin/$program --version printed: $version" >&2; exit 1 ;;
  esac
  [ -f "$root/usr/share/man/man1/$program.1.gz" ] || { echo "no man page for $program" >&2; exit 1; }
  grep -qw -- "$program" <<<"$description" || { echo "the description does not name $program" >&2; exit 1; }
done
# The drop program is made setgid to the drop group by the postinst.
control="$scratch/control"
dpkg-deb -e "$deb" "$control"
[ -x "$control/postinst" ] || { echo "no postinst script (msgdrop is never made setgid)" >&2; exit 1; }
grep -q 'chown root:[a-z]* /usr/bin/msgdrop' "$control/postinst" && grep -q 'chmod 2755 /usr/bin/msgdrop' "$control/postinst" ||
  { echo "the postinst does not make /usr/bin/msgdrop setgid to the drop group" >&2; exit 1; }
echo "postinst: msgdrop setgid to $(sed -n 's/.*chown root:\([a-z]*\) .*/\1/p' "$control/postinst")"
[ -f "$root/usr/share/man/man5/mm.dat.5.gz" ] || { echo "no man page mm.dat(5)" >&2; exit 1; }
doc="$root/usr/share/doc/deskhall"
for file in copyright README.md network.md changelog.gz; do
  [ -s "$doc/$file" ] || { echo "no /usr/share/doc/deskhall/$file" >&2; exit 1; }
done

# The postinst against stand-ins that log their calls: a missing group is
# made with addgroup; the drop program is given to it unless a local
# dpkg-statoverride names msgdrop, which is then left to dpkg.
stubs="$scratch/stubs"
mkdir "$stubs"
stub() {  # stub NAME BODY: a command that logs its arguments, then runs BODY
  printf '#!/bin/sh\necho "%s $*" >>"$POSTINST_LOG"\n%s\n' "$1" "$2" >"$stubs/$1"
  chmod +x "$stubs/$1"
}
stub getent 'exit 2'                                        # no such group
stub addgroup 'exit 0'
stub chown 'exit 0'
stub chmod 'exit 0'
stub dpkg-statoverride '[ -n "$OVERRIDE" ] || exit 1; echo "$OVERRIDE"'
run_postinst() {
  : >"$scratch/postinst.log"
  POSTINST_LOG="$scratch/postinst.log" OVERRIDE="$1" PATH="$stubs:$PATH" sh "$control/postinst" configure ||
    { echo "the postinst failed" >&2; exit 1; }
}
run_postinst ""
grep -q '^addgroup .*--system' "$scratch/postinst.log" && grep -q '^chmod 2755 /usr/bin/msgdrop' "$scratch/postinst.log" ||
  { echo "the postinst does not make the group and msgdrop setgid:" >&2; cat "$scratch/postinst.log" >&2; exit 1; }
run_postinst "root staff 0755 /usr/bin/msgdrop"
if grep -q '^ch' "$scratch/postinst.log"; then
  echo "the postinst overrides a local dpkg-statoverride of msgdrop:" >&2
  cat "$scratch/postinst.log" >&2
  exit 1
fi
echo "postinst: the drop group made with addgroup, a local dpkg-statoverride kept"

if ! command -v lintian >/dev/null; then
  echo "lintian is not installed (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
# lintian says that it runs as root (CI does) on standard error: only its
# findings are shown.
if ! lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>"$scratch/lintian.err"; then
  cat "$scratch/lintian.log" >&2
  grep -v 'running with root privileges' "$scratch/lintian.err" >&2 || true
  echo "lintian: errors or warnings in $(basename "$deb")" >&2
  exit 1
fi
echo "lintian: no error, no warning"
echo "== package checked"
