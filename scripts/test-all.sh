#!/usr/bin/env bash
# From a clean clone on Debian 12: installs what is needed, then builds and
# tests every preset: the native build (clang, -Wthread-safety), the
# AddressSanitizer+UBSan and ThreadSanitizer builds, and the Windows DLL
# (MinGW-w64 i686) with its tests under 32-bit Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
for preset in linux linux-asan linux-tsan windows-x86; do
  echo "==== ${preset}"
  cmake --preset "${preset}"
  cmake --build --preset "${preset}" -j "${jobs}"
  ctest --preset "${preset}" -j "${jobs}"
done
echo "==== all builds and tests passed"
