#!/bin/sh
# Small archives of every format the library reads, for fuzz_formats' work
# corpus, made with Debian's tools from one small tree (folders, UTF-8
# names, an empty file, a "~" file, a symbolic link):
#   fuzz/make_format_seeds.sh OUTDIR
# A tool that is missing, or a format this bsdtar cannot write, is skipped
# with a word on standard error. The same files every time (fixed times,
# sorted names, no names or times in the gzip headers).
set -eu

out=${1:?usage: make_format_seeds.sh OUTDIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

tree=$tmp/tree
mkdir -p "$tree/docs/deep" "$tree/données"
printf 'plain text, a few words of it\n' > "$tree/docs/a.txt"
printf 'second file\n%.0s' 1 2 3 4 5 6 7 8 > "$tree/docs/deep/b.txt"
printf 'caf\303\251 \342\202\254\n' > "$tree/données/résumé.txt"
: > "$tree/empty.txt"
printf 'lock\n' > "$tree/~lock.txt"
ln -s docs/a.txt "$tree/link-to-a"
find "$tree" -exec touch -h -d '2010-01-01 12:00:00 UTC' {} +

have() { command -v "$1" >/dev/null 2>&1 || { echo "make_format_seeds: $1 missing, skipped" >&2; return 1; }; }
# seed NAME COMMAND...: runs COMMAND in the tree, keeps NAME when it worked.
seed() {
  name=$1; shift
  if (cd "$tree" && "$@") >/dev/null 2>&1 && [ -s "$out/$name" ]; then :; else
    rm -f "$out/$name"; echo "make_format_seeds: $name not made" >&2
  fi
}
names='docs données empty.txt ~lock.txt link-to-a'

if have bsdtar; then
  for f in ustar pax gnutar cpio newc iso9660 xar 7zip zip; do
    seed "seed.$f" bsdtar --format "$f" -cf "$out/seed.$f" $names
  done
  # ar holds plain files only, under their base names.
  seed seed.ar bsdtar --format arbsd -cf "$out/seed.ar" docs/a.txt empty.txt ~lock.txt
  seed seed-gnu.ar bsdtar --format argnu -cf "$out/seed-gnu.ar" docs/a.txt empty.txt
  for z in gzip bzip2 xz zstd lz4 lzip lzma compress; do
    seed "seed-$z.tar" bsdtar --format pax --"$z" -cf "$out/seed-$z.tar" $names
  done
  seed seed-gzip.cpio bsdtar --format newc --gzip -cf "$out/seed-gzip.cpio" $names
fi
if have 7zz; then
  seed seed.7z 7zz a -bd -t7z "$out/seed.7z" $names
  seed seed-copy.7z 7zz a -bd -t7z -m0=Copy "$out/seed-copy.7z" $names
  seed seed-ppmd.7z 7zz a -bd -t7z -m0=PPMd "$out/seed-ppmd.7z" $names
  seed seed-bcj2.7z 7zz a -bd -t7z -m0=BCJ2 -m1=LZMA "$out/seed-bcj2.7z" $names
  seed seed-solid-off.7z 7zz a -bd -t7z -ms=off "$out/seed-solid-off.7z" $names
  seed seed-encrypted.7z 7zz a -bd -t7z -psecret "$out/seed-encrypted.7z" $names
  seed seed-names-encrypted.7z 7zz a -bd -t7z -psecret -mhe=on "$out/seed-names-encrypted.7z" $names
  seed seed-split.7z.001 7zz a -bd -t7z -mx=0 -v200b "$out/seed-split.7z" $names
fi
have gcab && seed seed.cab gcab -c -n "$out/seed.cab" docs/a.txt docs/deep/b.txt empty.txt
have gzip && seed seed.txt.gz sh -c "gzip -9 -n -c docs/deep/b.txt > '$out/seed.txt.gz'"
have gzip && seed seed-named.gz sh -c "gzip -9 -N -c docs/a.txt > '$out/seed-named.gz'"
have bzip2 && seed seed.txt.bz2 sh -c "bzip2 -c docs/deep/b.txt > '$out/seed.txt.bz2'"
have xz && seed seed.txt.xz sh -c "xz -c docs/deep/b.txt > '$out/seed.txt.xz'"
have xz && seed seed.txt.lzma sh -c "xz --format=lzma -c docs/deep/b.txt > '$out/seed.txt.lzma'"
have zstd && seed seed.txt.zst sh -c "zstd -q --check -c docs/deep/b.txt > '$out/seed.txt.zst'"
have lz4 && seed seed.txt.lz4 sh -c "lz4 -q -c docs/deep/b.txt > '$out/seed.txt.lz4'"
have lzip && seed seed.txt.lz sh -c "lzip -c docs/deep/b.txt > '$out/seed.txt.lz'"
# The split 7z's later parts stand beside it; the fuzzer takes each alone.
echo "make_format_seeds: $(ls "$out" | wc -l) files in $out"
