#!/usr/bin/env bash
# Installs everything the builds and tests need on Debian 12 (bookworm):
# the native toolchain with clang, GoogleTest and Google Benchmark, the
# MinGW-w64 i686 cross compiler and 32-bit Wine; srecord and python3-intelhex,
# which write the reference files the image file readers are tested against;
# python3-can and can-utils, whose candump log readers read the bus trace
# back; CLI11 and nlohmann-json for the zxcp command line (python3 runs its
# tests); llvm (llvm-dlltool) makes the DLL's import library for MSVC and
# lld (lld-link) checks it; pkg-config builds the C example against the
# installed package.
# Run as root (or with sudo).
set -euo pipefail

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

packages=(
  cmake ninja-build clang g++ libclang-rt-14-dev
  srecord python3-intelhex python3-can can-utils
  libcli11-dev nlohmann-json3-dev python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  llvm lld pkg-config
)

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
as_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${packages[@]}"
