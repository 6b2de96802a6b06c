#!/usr/bin/env bash
# install_tree.sh BUILD_DIR: `cmake --install` into a fresh prefix gives a
# tree that runs from there (check_tree.sh).
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
exec "$(dirname "$0")/check_tree.sh" "$work/prefix"
