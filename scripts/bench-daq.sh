#!/usr/bin/env bash
# Builds (preset linux) and runs the DAQ recording benchmark on both buses,
# classic CAN 1 Mbit/s and CAN FD 1/8 Mbit/s, into one table: seven
# simulated ECUs recorded for --seconds (default 60), again for
# --long-seconds (default 600, 0 skips it) to compare the peak memory, and
# with the CSV writer. Not part of the test run: it takes about 25 minutes.
#   scripts/bench-daq.sh [--seconds S] [--long-seconds S]
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset linux >/dev/null
cmake --build --preset linux --target zxcp_daq_recording >&2
bin=build/linux/bin/zxcp_daq_recording
status=0
"${bin}" --csv "$@" || status=$?
# The second table's header is the first's; sed -u passes each row on as
# it comes (tail would hold them all until the end).
"${bin}" --fd --csv "$@" | sed -u 1d || status=$?
exit "${status}"
