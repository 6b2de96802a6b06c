#!/usr/bin/env bash
# check_tree.sh ROOT: checks an installed Quillfern under the prefix ROOT
# (a `cmake --install` prefix, or usr/ of an unpacked .deb): the bin/ links,
# the files beside the program, the desktop files the Debian tools accept,
# and a listing of the shipped samples through the bin/ link.
set -u
root=$1
app=$root/lib/quillfern
fail() { echo "FAIL: $*"; exit 1; }

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "missing $tool"
done

for program in quillfern quillfern-list; do
  link=$root/bin/$program
  [ -L "$link" ] || fail "$link is not a link"
  case $(readlink "$link") in /*) fail "$link is an absolute link: $(readlink "$link")" ;; esac
  [ "$(readlink -f "$link")" = "$(readlink -f "$app/$program")" ] || fail "$link does not lead to $app/$program"
  [ -x "$app/$program" ] || fail "$app/$program is not executable"
done
for file in libunzip32.so HAND-M.CUR Splash/splash.png Samples/drafts.zip \
            ../../share/man/man1/quillfern.1.gz ../../share/man/man1/quillfern-list.1.gz; do
  [ -f "$app/$file" ] || fail "missing $app/$file"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$root/share/icons/hicolor/${size}x$size/apps/quillfern.png" ] || fail "no ${size}x$size icon"
done
desktop=$root/share/applications/quillfern.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
grep -qx 'Exec=quillfern %F' "$desktop" || fail "$desktop does not pass the files to open"
grep -qx 'MimeType=application/zip;' "$desktop" || fail "$desktop is not offered for zip files"
appstreamcli validate --no-net "$root/share/metainfo/example.vantorel.Quillfern.metainfo.xml" >/dev/null \
  || fail "appstreamcli refuses the metainfo file"

# The samples through the bin/ link: the program finds libunzip32.so in its
# real folder. The four complete ones give exactly these rows (in the file
# system's order, so compared sorted) and status 0.
samples=$app/Samples
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
expected=$(printf '%s\n' \
  "$samples/drafts.zip/notes.txt" "$samples/drafts.zip/report.txt" \
  "$samples/empty-folder.zip/readme.txt" \
  "$samples/nested-folders.zip/docs/guide/chapter1/intro.txt" \
  "$samples/nested-folders.zip/docs/guide/overview.txt" \
  "$samples/nested-folders.zip/docs/readme.txt" "$samples/nested-folders.zip/top.txt" \
  "$samples/unicode-names.zip/Café/naïve.txt" "$samples/unicode-names.zip/plain.txt" \
  "$samples/unicode-names.zip/日本語.txt" | LC_ALL=C sort)
rows=$(TEMP=$temp "$root/bin/quillfern-list" "$samples/drafts.zip" "$samples/empty-folder.zip" \
         "$samples/nested-folders.zip" "$samples/unicode-names.zip" 2>"$temp.err")
status=$?
[ "$status" = 0 ] || { cat "$temp.err"; rm -f "$temp.err"; fail "quillfern-list exit status $status on the complete samples"; }
rm -f "$temp.err"
[ "$(printf '%s\n' "$rows" | LC_ALL=C sort)" = "$expected" ] \
  || fail "rows differ:"$'\n'"$(diff <(printf '%s\n' "$expected") <(printf '%s\n' "$rows" | LC_ALL=C sort))"
[ ! -e "$temp/tempUnzip" ] || fail "the scratch folder was left behind"

# The encrypted sample gives its open entry only; not a usage or scratch
# folder failure.
rows=$(TEMP=$temp "$root/bin/quillfern-list" "$samples/password.zip" 2>/dev/null)
status=$?
[ "$rows" = "$samples/password.zip/open.txt" ] || fail "password.zip gave: $rows"
[ "$status" -le 1 ] || fail "quillfern-list exit status $status on password.zip"
echo "PASS: $root"
