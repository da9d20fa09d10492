#!/bin/sh
# The C example from the installed prefix, compiled with the flags that
# pkg-config gives for it and nothing else, then run.
#   example_c.sh C-COMPILER
set -eu
rm -rf build
mkdir build
flags=$(PKG_CONFIG_PATH="$ZXCP_PREFIX/lib/pkgconfig" pkg-config --cflags --libs ZorliXCP)
# shellcheck disable=SC2086 # the flags are words
"$1" -Wall -Wextra -Werror "$ZXCP_EXAMPLES/c/read_id.c" $flags -o build/read_id
exec ./build/read_id
