#!/usr/bin/env bash
# Installs the Debian packages Quillfern needs, only when some are missing.
# Usage: scripts/deps.sh build|test
set -euo pipefail

build_pkgs=(cmake g++ ninja-build pkg-config qt6-base-dev libzip-dev zlib1g-dev liblzma-dev libzstd-dev libisal-dev
            fonts-liberation)
test_pkgs=(xvfb xauth xdotool x11-apps imagemagick zip unzip 7zip clang libclang-rt-14-dev)

pkgs=("${build_pkgs[@]}")
if [ "${1:-build}" = test ]; then pkgs+=("${test_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
