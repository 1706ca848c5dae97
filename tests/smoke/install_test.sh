#!/usr/bin/env bash
# cmake --install into a scratch prefix puts the program, its help, the desktop entry and its
# icon in place.
set -uo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
status=0
for f in bin/orvanel share/orvanel/orvanel.hlp share/applications/orvanel.desktop \
  share/icons/hicolor/48x48/apps/orvanel.png; do
  [[ -s $prefix/$f ]] || { echo "FAIL: $f not installed"; status=1; }
done
[[ -x $prefix/bin/orvanel ]] || { echo "FAIL: bin/orvanel not executable"; status=1; }
grep -qx 'Exec=orvanel' "$prefix/share/applications/orvanel.desktop" || {
  echo "FAIL: desktop entry does not start orvanel"
  status=1
}
head -c 8 "$prefix/share/icons/hicolor/48x48/apps/orvanel.png" | od -An -tx1 | grep -q '89 50 4e 47' ||
  { echo "FAIL: icon is not a PNG"; status=1; }
[[ $status -eq 0 ]] && echo "PASS"
exit $status
