#!/usr/bin/env bash
# lister_needs_no_display.sh LISTER: quillfern-list runs where no display
# libraries are installed, so neither it nor anything it loads may need Qt
# Gui or Widgets, X, xcb, Wayland or GL.
set -euo pipefail
lister=$1
pattern='libQt6(Gui|Widgets)|libX11|libxcb|libwayland|lib(E|Open)?GL(X|ESv2)?\.so'
needed=$(readelf -d "$lister" | grep NEEDED || true)
[ -n "$needed" ] || { echo "FAIL: readelf shows no NEEDED entries for $lister"; exit 1; }
if echo "$needed" | grep -E "$pattern"; then echo "FAIL: linked directly"; exit 1; fi
if ldd "$lister" | grep -E "$pattern"; then echo "FAIL: loaded through a library"; exit 1; fi
echo "ok: $(echo "$needed" | wc -l) libraries, none for a display"
