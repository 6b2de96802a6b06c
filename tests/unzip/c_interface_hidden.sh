#!/usr/bin/env bash
# c_interface_hidden.sh SOURCE_DIR: the unzip32 C interface (unzip32.h) and
# the private headers of the archive object and the driver stay inside
# src/unzip. The public headers cUnzip.h and mUnzip.h do not reach them
# through any of our own includes, and no other part of the program includes
# them (the tests and the fuzz target, which drive the library itself, may).
set -euo pipefail
unzip=$1/src/unzip
hidden='^(unzip32|cUnzip_p|mUnzip_p)\.h$'
fail=0

includes() { sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$1"; }

# Every header reached from the public ones, following includes that name
# files of src/unzip.
queue=(cUnzip.h mUnzip.h)
seen=" ${queue[*]} "
while [ ${#queue[@]} -gt 0 ]; do
    header=${queue[0]}
    queue=("${queue[@]:1}")
    [ -f "$unzip/$header" ] || { echo "FAIL: $unzip/$header is missing"; exit 1; }
    while read -r included; do
        [ -n "$included" ] || continue
        if [[ $(basename "$included") =~ $hidden ]]; then
            echo "FAIL: $header includes $included"
            fail=1
        elif [ -f "$unzip/$included" ] && [[ $seen != *" $included "* ]]; then
            seen+="$included "
            queue+=("$included")
        fi
    done < <(includes "$unzip/$header")
done

# The rest of the program.
while IFS= read -r -d '' file; do
    while read -r included; do
        [ -n "$included" ] || continue
        if [[ $(basename "$included") =~ $hidden ]]; then
            echo "FAIL: ${file#"$1"/} includes $included"
            fail=1
        fi
    done < <(includes "$file")
done < <(find "$1/src" -path "$unzip" -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

[ $fail -eq 0 ] && echo "ok: reached from the public headers:$seen"
exit $fail
