#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, when missing.
# Usage: scripts/install-deps.sh [door]
set -euo pipefail
# "door": only what building and running the door needs (the demo); without
# an argument, everything the tests use as well.
pkgs=(cmake g++ make pkg-config libncurses-dev)
if [ "${1:-all}" != "door" ]; then
  pkgs+=(libgtest-dev libgmock-dev libvterm-dev faketime libfaketime clang libclang-rt-14-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
