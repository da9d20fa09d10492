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
  run_tests=(ctest --preset "${preset}" -j "${jobs}")
  # clang 14's ThreadSanitizer cannot map its shadow memory on kernels with
  # high mmap randomisation; without it, the layout is the classic one.
  if [ "${preset}" = linux-tsan ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    run_tests=(setarch "$(uname -m)" -R "${run_tests[@]}")
  fi
  "${run_tests[@]}"
done
echo "==== all builds and tests passed"
