#!/bin/sh
# The CMake example from the installed prefix, configured with that prefix
# alone as the place of packages, built and run.
#   example_cmake.sh CMAKE C-COMPILER
set -eu
rm -rf build
"$1" -S "$ZXCP_EXAMPLES/cmake" -B build -DCMAKE_C_COMPILER="$2" \
  -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" -DCMAKE_PREFIX_PATH="$ZXCP_PREFIX" >/dev/null
"$1" --build build >/dev/null
exec ./build/read_signals
