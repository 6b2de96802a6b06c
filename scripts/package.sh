#!/usr/bin/env bash
# Builds Quillfern and makes its Debian package with CPack: build/quillfern_*.deb.
# Install it with: sudo apt install ./build/quillfern_0.1.0_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh package
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel --target quillfern quillfern-list unzip32
cpack --config build/CPackConfig.cmake -B build
ls build/quillfern_*.deb
