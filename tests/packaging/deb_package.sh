#!/usr/bin/env bash
# deb_package.sh BUILD_DIR: CPack makes the .deb, whose dependencies come
# from dpkg-shlibdeps; unpacked with dpkg-deb it is a working tree
# (check_tree.sh), and lintian finds no error in it.
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tool in cpack dpkg-deb dpkg-shlibdeps file lintian; do
  command -v "$tool" >/dev/null || { echo "FAIL: missing $tool"; exit 1; }
done

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
debs=("$work"/out/quillfern_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb in ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libqt6widgets6 libzip4 libc6; do
  [[ $depends == *"$lib ("* ]] || { echo "FAIL: $lib not among the worked-out dependencies"; exit 1; }
done
[[ $depends == *fonts-wqy-microhei* ]] || { echo "FAIL: no dependency on the CJK font"; exit 1; }
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || { echo "FAIL: section is not utils"; exit 1; }

dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
"$(dirname "$0")/check_tree.sh" "$work/root/usr" || exit 1

# Error-level tags fail the test; warnings and notes are only shown.
lintian --tag-display-limit 0 --fail-on error "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
cat "$work/lintian.log"
if [ $lintian_status -ne 0 ] || grep -q '^E: ' "$work/lintian.log"; then
  echo "FAIL: lintian reports errors (status $lintian_status)"; exit 1
fi
echo "PASS: $(basename "$deb") unpacks to a working tree, lintian reports no error"
