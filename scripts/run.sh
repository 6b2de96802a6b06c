#!/usr/bin/env bash
# Builds Quillfern and starts it. On a machine without a display it says so
# and lists the shipped sample archives with the command-line lister instead.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what runs here: the program, the lister and the library they load
# (the data files are copied beside them when CMake configures).
cmake --build build --parallel --target quillfern quillfern-list unzip32
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No graphical display is available (DISPLAY is not set), so the window cannot open; listing the sample archives with quillfern-list instead:"
  # Status 1 says an archive was not listed completely: the password sample
  # is, on purpose (its encrypted entry is skipped, no password is asked).
  status=0
  build/bin/quillfern-list build/bin/Samples || status=$?
  [ "$status" -le 1 ] || exit "$status"
  exit 0
fi
exec build/bin/quillfern "$@"
