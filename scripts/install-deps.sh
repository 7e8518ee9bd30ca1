#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when missing.
#   scripts/install-deps.sh           the native build and its tests
#   scripts/install-deps.sh door      only what building and running the door needs
#   scripts/install-deps.sh package   also what builds and checks the .deb
#   scripts/install-deps.sh arm64     also the arm64 cross build and qemu-user
set -euo pipefail
door=(cmake g++ make pkg-config libncurses-dev)
pkgs=("${door[@]}" libsodium-dev libgtest-dev libgmock-dev libvterm-dev faketime libfaketime telnet tmux strace clang libclang-rt-14-dev binkd)
arch=""
case "${1:-}" in
  "") ;;
  door) pkgs=("${door[@]}") ;;
  package) pkgs+=(dpkg-dev lintian man-db) ;;
  arm64)
    arch=arm64
    pkgs+=(crossbuild-essential-arm64 qemu-user-static libstdc++6:arm64 libncurses-dev:arm64
           libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64 libfaketime:arm64
           libsodium-dev:arm64) ;;
  *) echo "usage: $0 [door|package|arm64]" >&2; exit 2 ;;
esac
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
updated=""
if [ -n "$arch" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
  echo "Adding the $arch architecture"
  $sudo dpkg --add-architecture "$arch"
  $sudo apt-get update -qq
  updated=1
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  [ -n "$updated" ] || $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
