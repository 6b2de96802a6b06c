#!/usr/bin/env bash
# Starts the built program in a real X server with the shipped samples on
# its command line (as a file manager opens files with it), finds its window
# by title, checks the client size, presses "Start Listing Contents" (which
# says "Done." only when the archive list holds the samples), saves a
# screenshot of the listing (docs/quillfern-window.png is a copy of it) and
# closes the window the way a window manager would (WM_DELETE_WINDOW). The
# program must exit with 0. The samples hold a Japanese name, so a font with
# Japanese glyphs must be found, or that row shows boxes.
set -u
program=$1
outdir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in Xvfb xdotool xwininfo import python3 fc-match; do
  command -v "$tool" >/dev/null || { echo "missing $tool"; exit 1; }
done

# fc-match always names some font; the one it names must cover Japanese.
ja_font=$(fc-match --format '%{family[0]}\n%{lang}' ':lang=ja')
case "|$(echo "$ja_font" | tail -n1)|" in
  *"|ja|"*) echo "Japanese glyphs from: $(echo "$ja_font" | head -n1)" ;;
  *) echo "FAIL: no font with Japanese glyphs (fc-match :lang=ja gives $(echo "$ja_font" | head -n1))"; exit 1 ;;
esac

# Xvfb picks a free display itself and writes its number once it accepts
# connections, so the program never starts before the server is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 $xvfb 2>/dev/null || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  sleep 0.1
done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not become ready"; exit 1; }
display=:$(head -n1 "$work/display")

# Settings, and the catalogue the window records into, stay in $work.
export DISPLAY=$display XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" TEMP="$work/tmp"
# Under AddressSanitizer: libxkbcommon-x11 (Qt's xcb keymap set-up, not our
# code) strndup()s names straight out of X replies, which the strndup
# interceptor reports as reads past the reply. Our code is checked the same.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}intercept_strndup=0"
# Nor is the leak check's verdict at exit ours here: the real window's
# session-bus thread (Qt D-Bus, for accessibility) may still be ending when
# the check runs, and under load its last objects are then reported now and
# then. The offscreen tests run the same code of ours with the leak check on.
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
mkdir -p "$TEMP"
samples=("$(dirname "$program")"/Samples/*.zip)
[ -f "${samples[0]}" ] || { echo "FAIL: no samples beside $program"; exit 1; }
"$program" "${samples[@]}" >"$work/app.log" 2>&1 &
app=$!

# The splash (also titled Quillfern) may show first for a few seconds: wait
# for the main window, the one with the designed client size.
win=""
size=""
for _ in $(seq 600); do
  for w in $(xdotool search --onlyvisible --name '^Quillfern$' 2>/dev/null); do
    s=$(xwininfo -id "$w" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
    if [ "$s" = "536x547" ]; then win=$w; size=$s; break; fi
    size=$s
  done
  [ -n "$win" ] && break
  sleep 0.1
done
if [ -z "$win" ]; then
  echo "FAIL: no visible 536x547 window titled Quillfern (last size seen: ${size:-none})"
  cat "$work/app.log"; kill $app 2>/dev/null; exit 1
fi
echo "window $win client size $size"

# "Start Listing Contents" (120, 3120, 7800 x 405 twips): with rows in the
# archive list the run ends in the "Done." box, a second window titled
# Quillfern; with an empty list nothing would appear.
xdotool mousemove --window "$win" 268 221 click 1
box=""
for _ in $(seq 600); do
  for w in $(xdotool search --onlyvisible --name '^Quillfern$' 2>/dev/null); do
    [ "$w" != "$win" ] && box=$w && break
  done
  [ -n "$box" ] && break
  sleep 0.1
done
if [ -z "$box" ]; then
  echo "FAIL: no \"Done.\" box after Start Listing Contents with ${#samples[@]} archives on the command line"
  cat "$work/app.log"; kill $app 2>/dev/null; exit 1
fi
echo "listing of ${#samples[@]} command-line archives ended in box $box"
python3 "$(dirname "$0")/close_window.py" "$box"
for _ in $(seq 300); do
  xwininfo -id "$box" 2>/dev/null | grep -q 'IsViewable' || break
  sleep 0.1
done
xdotool mousemove --window "$win" 530 541
sleep 0.5  # let the window repaint where the box was
import -window "$win" "$outdir/quillfern-screenshot.png" 2>/dev/null && echo "screenshot: $outdir/quillfern-screenshot.png"

python3 "$(dirname "$0")/close_window.py" "$win"
status=""
for _ in $(seq 300); do
  if ! kill -0 $app 2>/dev/null; then wait $app; status=$?; break; fi
  sleep 0.1
done
if [ -z "$status" ]; then
  echo "FAIL: program still running after close"; kill $app; exit 1
fi
if [ "$size" != "536x547" ]; then echo "FAIL: client size $size, expected 536x547"; exit 1; fi
if [ "$status" != 0 ]; then echo "FAIL: exit status $status"; cat "$work/app.log"; exit 1; fi
echo "PASS: window shown at 536x547 and closed with status 0"
