#!/usr/bin/env bash
# Installs the Debian packages of tools/debian-packages.txt that are missing (with sudo when not
# root). With --all it updates the package lists and installs the whole list regardless.
set -euo pipefail

list="$(dirname "$0")/debian-packages.txt"
mapfile -t packages < <(grep -v '^\s*#' "$list" | grep -v '^\s*$')

missing=()
if [[ "${1:-}" == "--all" ]]; then
  missing=("${packages[@]}")
else
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
fi
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "Packages missing and neither root nor sudo: ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
# Stale package lists only matter when something has to be downloaded.
"${as_root[@]}" apt-get update || echo "warning: apt-get update failed; trying the lists at hand" >&2
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
