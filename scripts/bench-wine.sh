#!/usr/bin/env bash
# Builds the Windows DLL (preset windows-x86) and runs the plain timing
# program of the receive path and the round trip under 32-bit Wine; then the
# same program natively (preset linux), for comparison. Not part of the test
# run: it takes about a minute.
#   scripts/bench-wine.sh [frames]   (default 200000 frames per measurement)
set -euo pipefail
cd "$(dirname "$0")/.."
frames="${1:-200000}"

cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 --target zxcp_receive_timing
build=build/windows-x86
export WINEPREFIX="${PWD}/${build}/wineprefix" WINEARCH=win32 WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml="
[ -d "${WINEPREFIX}" ] || wineboot --init
echo "==== ZorliXCP.dll under Wine"
wine "${build}/bin/zxcp_receive_timing.exe" "${frames}"

cmake --preset linux >/dev/null
cmake --build --preset linux --target zxcp_receive_timing
echo "==== libZorliXCP.so natively"
build/linux/bin/zxcp_receive_timing "${frames}"
