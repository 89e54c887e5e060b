#!/usr/bin/env bash
# Installs the Debian packages the project needs, with apt-get; does nothing
# for those already there. Needs root (or sudo) only when something is
# missing.
#
#   scripts/install-deps.sh --build   what building and running the desk
#                                     needs (scripts/demo.sh): a compiler,
#                                     CMake, pkg-config and ncurses
#   scripts/install-deps.sh           everything (scripts/test.sh): also
#                                     the test, benchmark, packaging and
#                                     network file system test packages
#
# Only the full set holds servers (openssh-server, glusterfs-server, the
# MooseFS master and chunkserver, the Ceph daemons): on a machine with a service manager
# their packages start network daemons, which trying the desk never needs.
set -euo pipefail
build=(build-essential cmake pkg-config libncurses-dev)
tests=(libvterm-dev libgtest-dev libbenchmark-dev libsqlite3-dev libdb5.3-dev liblmdb-dev valgrind clang
       libclang-rt-dev strace tmux python3
       # packaging: dpkg-shlibdeps, readelf, lintian
       dpkg-dev binutils lintian
       # the tests run as several accounts (setpriv)
       util-linux
       # the network file system tests: servers and clients in network
       # namespaces (tests/netfs)
       iproute2 fuse3 moosefs-master moosefs-chunkserver moosefs-client
       glusterfs-server glusterfs-client ceph ceph-fuse sshfs openssh-server openssh-client rclone)
case "${1:-}" in
  --build) packages=("${build[@]}") ;;
  "") packages=("${build[@]}" "${tests[@]}") ;;
  --help|-h) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "install-deps.sh: unknown option $1 (--build, or nothing for everything)" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
