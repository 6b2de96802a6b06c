#!/usr/bin/env bash
# Installs the Debian packages Quillfern needs, only when some are missing.
# Usage: scripts/deps.sh build|package|test
set -euo pipefail

# fonts-wqy-microhei: Chinese and Japanese glyphs for names inside archives
# (the window's tests and the program started by run.sh show them).
# libarchive-dev reads every archive format but zip; libsqlite3-dev keeps
# the catalogue of past listings.
build_pkgs=(cmake g++ ninja-build pkg-config qt6-base-dev libzip-dev zlib1g-dev liblzma-dev libzstd-dev libisal-dev
            libuchardet-dev libarchive-dev libsqlite3-dev fonts-liberation fonts-wqy-microhei)
# Test tools: Xvfb, xauth, xdotool and xwininfo (x11-utils) drive the real
# window, ImageMagick's import takes its screenshot, python3 closes it; zip,
# unzip and 7zz (7zip) make and read test archives, as do bsdtar
# (libarchive-tools), gcab, bzip2, xz-utils, zstd, lz4 and lzip for the other
# formats; sqlite3 reads the catalogue back; chattr (e2fsprogs) pins
# files; clang and its runtime build the fuzzer; lintian, desktop-file-utils
# and appstream check the package and its metadata.
test_pkgs=(xvfb xauth xdotool x11-utils imagemagick python3 zip unzip 7zip libarchive-tools gcab bzip2 xz-utils
           zstd lz4 lzip sqlite3 e2fsprogs clang libclang-rt-14-dev
           lintian desktop-file-utils appstream)
# CPack's .deb: dpkg-shlibdeps (dpkg-dev) works out the dependencies of the
# ELF files that file(1) finds.
package_pkgs=(dpkg-dev file)

pkgs=("${build_pkgs[@]}")
case "${1:-build}" in
  package) pkgs+=("${package_pkgs[@]}") ;;
  test) pkgs+=("${package_pkgs[@]}" "${test_pkgs[@]}") ;;
esac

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
