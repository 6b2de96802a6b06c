#!/bin/sh
# Builds the sample archives shipped in data/Samples with Info-ZIP zip.
# Entries are named one by one (no directory walk) and every file and folder
# gets the same time stamp, so a rebuild gives the same archives; only
# password.zip differs, because ZipCrypto salts each encrypted entry.
set -eu
export TZ=UTC LC_ALL=C.UTF-8
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/data/Samples"
command -v zip >/dev/null || { echo "needs Info-ZIP zip" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stamp=201311071200.00

# put PATH TEXT: writes a small text file, creating its folders.
put() {
  mkdir -p "$work/$(dirname "$1")"
  printf '%s\n' "$2" >"$work/$1"
}

put nested/docs/readme.txt "Start here: the guide is two folders down."
put nested/docs/guide/overview.txt "The guide has one chapter so far."
put nested/docs/guide/chapter1/intro.txt "Chapter one, three folders deep."
put nested/top.txt "A file at the top of the archive."

put drafts/report.txt "The finished report."
put drafts/~draft.txt "A working copy, saved by an editor; its name starts with a tilde."
put drafts/notes.txt "Notes to go with the report."

put password/open.txt "This entry is not encrypted."
put password/secret.txt "This entry is encrypted; the password is: secret"

put unicode/Café/naïve.txt "A name with accents, in a folder with one."
put unicode/日本語.txt "A name in Japanese script."
put unicode/plain.txt "An ASCII name beside the others."

put empty/readme.txt "The folder named empty beside this file holds nothing."
mkdir -p "$work/empty/empty"

find "$work" -exec touch -t "$stamp" {} +
mkdir -p "$out"
rm -f "$out"/*.zip

# archive NAME FOLDER ENTRY...: zips the entries of FOLDER, in the given order.
archive() {
  name=$1 folder=$2
  shift 2
  (cd "$work/$folder" && zip -q -X -D "$out/$name" "$@")
}

archive nested-folders.zip nested \
  top.txt docs/readme.txt docs/guide/overview.txt docs/guide/chapter1/intro.txt
archive drafts.zip drafts report.txt '~draft.txt' notes.txt
(cd "$work/password" && zip -q -X -P secret "$out/password.zip" secret.txt \
  && zip -q -X "$out/password.zip" open.txt)
# zip 3.0 stores these names as UTF-8 bytes without the UTF-8 flag; readers
# that guess the encoding (libzip does) still see them right.
archive unicode-names.zip unicode 'Café/naïve.txt' '日本語.txt' plain.txt
# The empty folder goes in as an entry of its own: without it there is no trace of it.
(cd "$work/empty" && zip -q -X "$out/empty-folder.zip" empty/ readme.txt)

for f in "$out"/*.zip; do
  unzip -tq -P secret "$f" >/dev/null
done
ls -l "$out"
