#!/usr/bin/env bash
# Builds Quillfern and runs every test (unit, widget, end-to-end and the
# real-window check under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel
cd build
ctest --output-on-failure --timeout 900
