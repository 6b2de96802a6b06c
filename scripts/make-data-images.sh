#!/bin/sh
# Draws the splash picture and the application icon with ImageMagick.
# Run from anywhere; writes data/Splash/splash.png, data/quillfern.png and
# its smaller sizes in data/icons/.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
font_dir=/usr/share/fonts/truetype/liberation
command -v convert >/dev/null || { echo "needs ImageMagick's convert" >&2; exit 1; }

# frond X Y LENGTH LEAF SCALE: ImageMagick draw commands for a fern frond whose
# stem starts at (X,Y) and curves upward; leaflets shrink toward the tip.
frond() {
  awk -v x0="$1" -v y0="$2" -v len="$3" -v leaf="$4" -v colour="$5" 'BEGIN {
    pi = 3.14159265; n = 14
    printf "stroke %s fill none stroke-width %.1f path \x27M %.1f,%.1f", colour, leaf / 5, x0, y0
    for (i = 1; i <= 20; i++) {
      t = i / 20; printf " L %.1f,%.1f", x0 + 0.18 * len * sin(pi * t / 2) * t, y0 - len * t
    }
    printf "\x27 stroke none fill %s ", colour
    for (i = 1; i <= n; i++) {
      t = 0.06 + 0.9 * i / n
      x = x0 + 0.18 * len * sin(pi * t / 2) * t; y = y0 - len * t
      l = leaf * (1.15 - t); w = l * 0.22
      a = pi * (25 + 30 * t) / 180
      for (side = -1; side <= 1; side += 2) {
        dx = side * cos(a); dy = -sin(a)
        printf "polygon"
        for (k = 0; k <= 24; k++) {
          s = (k <= 12) ? k / 12 : (24 - k) / 12; off = (k <= 12) ? 1 : -1
          printf " %.1f,%.1f", x + s * l * dx - off * sin(pi * s) * w * dy, y + s * l * dy + off * sin(pi * s) * w * dx
        }
        printf " "
      }
    }
    printf "ellipse %.1f,%.1f %.1f,%.1f 0,360", x0 + 0.18 * len, y0 - len - leaf * 0.05, leaf * 0.1, leaf * 0.18
  }'
}

# Splash: 300 x 180 px (4500 x 2700 twips); the window adds a strip below.
convert -size 300x180 gradient:'#fbfaf3-#e4efd9' \
  -draw "$(frond 62 172 150 26 '#2f6b2f')" \
  -draw "$(frond 40 176 95 17 '#5b9a4a')" \
  -fill '#24502a' -font "$font_dir/LiberationSerif-BoldItalic.ttf" -pointsize 42 \
  -annotate +112+92 'Quillfern' \
  -fill '#55624f' -font "$font_dir/LiberationSans-Regular.ttf" -pointsize 14 \
  -annotate +118+120 'every file in every zip, listed' \
  -stroke '#9fb894' -strokewidth 1 -draw 'line 114,104 290,104' \
  -depth 8 -strip -define png:exclude-chunks=date,time "$root/data/Splash/splash.png"

# Icon: 256 x 256, a white frond on a rounded green square.
convert -size 256x256 xc:none \
  -fill '#2f6b2f' -draw 'roundrectangle 8,8 247,247 44,44' \
  -draw "$(frond 100 226 190 44 '#f4f8ee')" \
  -depth 8 -strip -define png:exclude-chunks=date,time "$root/data/quillfern.png"
# The icon in the smaller sizes of the hicolor theme, for desktops that do
# not scale the 256 px one themselves.
for n in 16 22 24 32 48 64 128; do
  mkdir -p "$root/data/icons/${n}x$n"
  convert "$root/data/quillfern.png" -filter Lanczos -resize "${n}x$n" \
    -depth 8 -strip -define png:exclude-chunks=date,time "$root/data/icons/${n}x$n/quillfern.png"
done
echo "wrote data/Splash/splash.png, data/quillfern.png and data/icons/"
