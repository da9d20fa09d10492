#!/usr/bin/env bash
# Long runs of the libFuzzer targets of the linux-asan build: export_fuzz
# (the 64 exports against scripted slaves and CAN library failures) and
# receive_fuzz (the receive path). Each target keeps its corpus below the
# corpus folder, outside the repository, so that runs build on each other;
# crashes, time-outs and slow inputs go to its artifacts folder.
#
#   scripts/fuzz.sh [-t seconds] [-j jobs] [-w workers] [-c folder] [target...] [-- flags]
#
#   -t  seconds each job fuzzes (default 14400, four hours)
#   -j  jobs per target (default 1); a job ends at its time or first fault
#   -w  worker processes per target running the jobs (default: as many as jobs)
#   -c  corpus folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/zorli-xcp-fuzz)
#   target: export, receive (default both, side by side)
#   flags after "--" go to libFuzzer as they are.
#
# Replay an artifact: build/linux-asan/bin/export_fuzz FILE (ZXCP_FUZZ_TRACE=1
# prints each step of an export_fuzz input).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

seconds=14400
jobs=1
workers=""
folder="${XDG_CACHE_HOME:-$HOME/.cache}/zorli-xcp-fuzz"
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -t) seconds="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    -w) workers="$2"; shift 2 ;;
    -c) folder="$2"; shift 2 ;;
    --) shift; break ;;
    export | receive) targets+=("$1"); shift ;;
    *) sed -n '2,20s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(export receive)
workers="${workers:-${jobs}}"
case "${folder}" in
  "${root}" | "${root}"/*) echo "fuzz.sh: the corpus folder must lie outside the repository" >&2; exit 2 ;;
esac

cd "${root}"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan --target export_fuzz receive_fuzz

declare -A max_len=([export]=1024 [receive]=512)
pids=()
for target in "${targets[@]}"; do
  dir="${folder}/${target}"
  mkdir -p "${dir}/corpus" "${dir}/artifacts"
  echo "${target}_fuzz: ${jobs} job(s) of ${seconds} s on ${workers} worker(s); logs in ${dir}"
  # libFuzzer writes each job's log (fuzz-N.log) to the working folder.
  (cd "${dir}" && exec "${root}/build/linux-asan/bin/${target}_fuzz" \
    -max_len="${max_len[${target}]}" -timeout=20 -max_total_time="${seconds}" \
    -jobs="${jobs}" -workers="${workers}" -print_final_stats=1 \
    -artifact_prefix="${dir}/artifacts/" "$@" "${dir}/corpus" >"${dir}/fuzz.log" 2>&1) &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "${pid}" || status=1; done

for target in "${targets[@]}"; do
  dir="${folder}/${target}"
  found=$(find "${dir}/artifacts" -type f | wc -l)
  echo "${target}_fuzz: $(find "${dir}/corpus" -type f | wc -l) corpus inputs, ${found} artifact(s) in ${dir}/artifacts"
  [ "${found}" -eq 0 ] || status=1
done
exit "${status}"
