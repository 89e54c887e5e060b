#!/usr/bin/env bash
# Installs the Debian packages the project builds, packages (dpkg-dev for
# dpkg-shlibdeps, binutils for readelf) and tests with (strace and
# tmux for the benchmark and picture scripts); does
# nothing for those already there. Needs root (or sudo) only when something
# is missing.
set -euo pipefail
packages=(build-essential cmake pkg-config libncurses-dev libvterm-dev libgtest-dev
          libbenchmark-dev libsqlite3-dev libdb5.3-dev liblmdb-dev valgrind clang libclang-rt-dev strace tmux python3
          dpkg-dev binutils
          # the network file system tests: servers and clients in network
          # namespaces (tests/netfs)
          iproute2 util-linux fuse3 moosefs-master moosefs-chunkserver moosefs-client
          glusterfs-server glusterfs-client sshfs openssh-server openssh-client)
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
