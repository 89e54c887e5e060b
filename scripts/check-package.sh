#!/usr/bin/env bash
# Makes the Debian package from a configured and built tree (default:
# build), unpacks it into a scratch root with dpkg -x and checks it as an
# installed system would have it: every program runs with --version, the
# programs carry no debug information, the man pages and the copyright file
# are there, and the package names its dependencies.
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
done
# The drop program is made setgid to the drop group by the postinst.
control="$scratch/control"
dpkg-deb -e "$deb" "$control"
[ -x "$control/postinst" ] || { echo "no postinst script (msgdrop is never made setgid)" >&2; exit 1; }
grep -q 'chown root:[a-z]* /usr/bin/msgdrop' "$control/postinst" && grep -q 'chmod 2755 /usr/bin/msgdrop' "$control/postinst" ||
  { echo "the postinst does not make /usr/bin/msgdrop setgid to the drop group" >&2; exit 1; }
echo "postinst: msgdrop setgid to $(sed -n 's/.*chown root:\([a-z]*\) .*/\1/p' "$control/postinst")"
[ -f "$root/usr/share/man/man5/mm.dat.5.gz" ] || { echo "no man page mm.dat(5)" >&2; exit 1; }
[ -s "$root/usr/share/doc/deskhall/copyright" ] || { echo "no copyright file" >&2; exit 1; }
echo "== package checked"
