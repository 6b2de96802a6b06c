#!/usr/bin/env bash
# Builds Quillfern and runs every test (unit, widget, end-to-end and the
# real-window check under Xvfb), then the whole suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the threaded tests
# under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$jobs"
(cd build && ctest --output-on-failure --timeout 900 -j "$jobs")

echo "== Again under AddressSanitizer and UndefinedBehaviorSanitizer =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_SANITIZE=ON >/dev/null
cmake --build build-asan --parallel "$jobs"
# intercept_tls_get_addr=0: this runtime (GCC 12) guesses the bounds of a
# thread's dynamic TLS block from the 16 bytes before it whenever the block
# happens to start 16 bytes into a page. The allocator's own header is there,
# so now and then the leak check scans a made-up range and its tracer dies of
# a segfault. Those blocks come from the dynamic loader, which the leak check
# already counts as reachable, so nothing is lost by not tracking them.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
cd build-asan
ctest --output-on-failure --timeout 1800 -j "$jobs"

# The tests whose code runs threads of its own (checking entries ahead,
# reading the next archive, removing trees, stopping a run), once more under
# ThreadSanitizer. Qt itself is not instrumented; tests/tsan.supp says so.
echo "== The threaded tests under ThreadSanitizer =="
cd ..
threaded="tst_checkahead tst_readahead tst_readalong tst_salvage tst_treeremover tst_listerreadahead tst_stoprun"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQF_SANITIZE_THREAD=ON >/dev/null
# shellcheck disable=SC2086
cmake --build build-tsan --parallel "$jobs" --target quillfern-list unzip32 $threaded
# The same runtime guess sits in ThreadSanitizer's TLS tracking, where it
# would clear the shadow of a made-up range; malloc's own tracking covers them.
export TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 intercept_tls_get_addr=0 suppressions=$PWD/tests/tsan.supp"
cd build-tsan
ctest --output-on-failure --timeout 1800 -j "$jobs" -R "^($(echo $threaded | tr ' ' '|'))\$"
