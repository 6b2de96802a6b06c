#!/bin/sh
# Builds the unzip32 fuzz targets with clang and runs one of them.
#   scripts/fuzz.sh [SECONDS] [JOBS]
# QF_FUZZ_TARGET picks the target: unzip32 (the default: the library's
# safety promises), outcomes (every entry's one outcome, and the account's
# counts equal to the outcomes'), names (an input is one archive's names,
# see fuzz/fuzz_names.cpp) or formats (an archive of any format, extracted
# storing nothing, with the checks of outcomes and nothing outside the
# target; seeded by fuzz/make_format_seeds.sh) or nested (the same with
# archives within archives listed two levels down).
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
target=${QF_FUZZ_TARGET:-unzip32}
case "$target" in
  unzip32) work=$build/corpus ;;
  outcomes) work=$build/corpus-outcomes ;;
  names) work=$build/corpus-names ;;
  formats) work=$build/corpus-formats ;;
  nested) work=$build/corpus-nested ;;
  *) echo "QF_FUZZ_TARGET is unzip32, outcomes, names, formats or nested" >&2; exit 2 ;;
esac
findings=$build/findings

command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }

cmake -S "$here/fuzz" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "fuzz_$target"

mkdir -p "$work" "$findings"
# Seeds are copied, never written to: libFuzzer adds to the first folder.
# The names target starts from nothing: its inputs are short texts. The
# formats target starts from small archives of every format, made afresh
# (a few zips of the public corpus among them).
if [ "$target" = formats ] || [ "$target" = nested ]; then
  "$here/fuzz/make_format_seeds.sh" "$work"
  if [ -d "$seeds" ]; then
    find "$seeds" -maxdepth 1 -type f -name '*.zip' -size -16k | head -n 20 | xargs -r cp -n -t "$work"/
  fi
elif [ "$target" != names ] && [ -d "$seeds" ]; then
  find "$seeds" -maxdepth 1 -type f -name '*.zip' -exec cp -n {} "$work"/ \;
fi
# Damaged variants of the seeds (cut short, end records that lie), so the
# salvage paths are reached from the start.
if [ "$target" != names ] && [ "$target" != formats ] && [ "$target" != nested ] && [ -d "$seeds" ] && command -v python3 >/dev/null; then
  python3 "$here/fuzz/make_damaged_seeds.py" "$seeds" "$work"
fi
if [ "$target" != names ] && [ -d "$here/tests/unzip/regressions" ]; then
  find "$here/tests/unzip/regressions" -maxdepth 1 -type f -exec cp -n {} "$work"/ \;
fi

# Each fuzzing process makes its own folder below this one (targets under
# /dev/shm keep the disk out of it); it goes when the run ends, however it ends.
tmp=$(mktemp -d /dev/shm/qf-fuzz.XXXXXX)
trap 'rm -rf "$tmp"' EXIT INT TERM
export QF_FUZZ_TMP="$tmp"

cd "$findings"
set -- -timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" \
  -artifact_prefix="$findings/" -print_final_stats=1
if [ "$target" = formats ] || [ "$target" = nested ]; then
  set -- "$@" -max_len=1048576
elif [ "$target" != names ]; then
  set -- "$@" -max_len=1048576 -dict="$here/fuzz/zip.dict"
else
  set -- "$@" -max_len=65536
fi
if [ "$jobs" -gt 1 ]; then
  set -- "$@" -jobs="$jobs" -workers="$jobs"
fi
"$build/fuzz_$target" "$@" "$work"
