#!/bin/sh
# Builds the unzip32 fuzz target with clang and runs it.
#   scripts/fuzz.sh [SECONDS] [JOBS]
# QF_FUZZ_TARGET picks the target: fuzz_unzip32 (the default: the library's
# safety promises) or fuzz_outcomes (every entry's one outcome, and the
# account's counts equal to the outcomes').
# SECONDS: total time for each worker (default 600). JOBS: parallel workers
# (default 1). The seed corpus is the public test corpus and damaged variants
# of it, copied into a work corpus that keeps growing between runs. Findings (crash-*, leak-*,
# timeout-*, oom-*) land in build-fuzz/findings; minimize one with
#   build-fuzz/fuzz_unzip32 -minimize_crash=1 -runs=20000 FILE
# and keep the result under tests/unzip/regressions/.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
jobs=${2:-1}
build=${QF_FUZZ_BUILD:-$here/build-fuzz}
seeds=${QF_FUZZ_SEEDS:-$here/../shared/corpus/public}
work=$build/corpus
findings=$build/findings

command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

cmake -S "$here/fuzz" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build"

mkdir -p "$work" "$findings"
# Seeds are copied, never written to: libFuzzer adds to the first folder.
if [ -d "$seeds" ]; then
  find "$seeds" -maxdepth 1 -type f -name '*.zip' -exec cp -n {} "$work"/ \;
fi
# Damaged variants of the seeds (cut short, end records that lie), so the
# salvage paths are reached from the start.
if [ -d "$seeds" ] && command -v python3 >/dev/null; then
  python3 "$here/fuzz/make_damaged_seeds.py" "$seeds" "$work"
fi
if [ -d "$here/tests/unzip/regressions" ]; then
  find "$here/tests/unzip/regressions" -maxdepth 1 -type f -exec cp -n {} "$work"/ \;
fi

# Each fuzzing process makes its own folder below this one (targets under
# /dev/shm keep the disk out of it); it goes when the run ends, however it ends.
tmp=$(mktemp -d /dev/shm/qf-fuzz.XXXXXX)
trap 'rm -rf "$tmp"' EXIT INT TERM
export QF_FUZZ_TMP="$tmp"

cd "$findings"
set -- -max_len=1048576 -timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" \
  -dict="$here/fuzz/zip.dict" -artifact_prefix="$findings/" -print_final_stats=1
if [ "$jobs" -gt 1 ]; then
  set -- "$@" -jobs="$jobs" -workers="$jobs"
fi
target=${QF_FUZZ_TARGET:-fuzz_unzip32}
"$build/$target" "$@" "$work"
