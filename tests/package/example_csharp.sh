#!/bin/sh
# The C# example from the installed prefix: the bindings compiled from their
# installed sources with mcs, the example against them, run with mono.
#   example_csharp.sh
set -eu
rm -rf build
mkdir build
mcs -unsafe -nowarn:1591 -target:library -out:build/Zorli.Xcp.dll \
  "$ZXCP_BINDINGS"/dotnet/Zorli.Xcp/*.cs
mcs -platform:x86 -r:build/Zorli.Xcp.dll -out:build/example.exe "$ZXCP_EXAMPLES/csharp/Program.cs"
exec mono build/example.exe
