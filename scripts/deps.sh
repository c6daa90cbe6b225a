#!/usr/bin/env bash
# Installs what building and testing need on Debian (as root), or says what
# to install.
set -euo pipefail
packages=(cmake make g++ pkg-config python3 libgtest-dev libgmock-dev libbenchmark-dev
          clang-14 libclang-rt-14-dev llvm-14 assimp-testmodels jq valgrind
          libpng-dev libstb-dev fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Please install: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
