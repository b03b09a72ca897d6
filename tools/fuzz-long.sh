#!/usr/bin/env bash
# A long fuzzing run: every libFuzzer target of tests/fuzz/targets.txt for at
# least a million executions each (KELVANE_FUZZ_RUNS sets how many), under
# AddressSanitizer and UndefinedBehaviorSanitizer, from its seed corpus.
#
#   tools/fuzz-long.sh               every target
#   tools/fuzz-long.sh ini envelope  only these
#
# Each target's corpus grows in build-fuzz/fuzz-long/<target>/corpus, its
# log is build-fuzz/fuzz-long/<target>/log.  A finding (a crash, a broken
# property, a leak, an input that takes over 60 s, running out of memory)
# keeps its input in build-fuzz/fuzz-long/<target>/findings/: the script
# names each one, and exits 1 when there is any.  Reproduce one with
#   build-fuzz/tests/fuzz/fuzz_<target> <the finding's path>
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${KELVANE_FUZZ_RUNS:-1000000}"

cmake -S . -B build-fuzz -G Ninja -DKELVANE_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(grep -E '^[a-z_]+$' tests/fuzz/targets.txt)
fi

findings=()
for t in "${targets[@]}"; do
  work="build-fuzz/fuzz-long/$t"
  mkdir -p "$work/corpus" "$work/findings"
  start=$(date +%s)
  status=0
  "build-fuzz/tests/fuzz/fuzz_$t" -runs="$runs" -timeout=60 -artifact_prefix="$work/findings/" -print_final_stats=1 \
    "$work/corpus" "tests/fuzz/corpus/$t" >"$work/log" 2>&1 || status=$?
  seconds=$(( $(date +%s) - start ))
  done_runs=$(grep -o 'Done [0-9]* runs' "$work/log" | grep -o '[0-9]*' || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$t: ${done_runs:-?} runs in ${seconds} s, no finding"
    continue
  fi
  # libFuzzer names the input it kept: "Test unit written to PATH".
  found=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$work/log" | tail -1)
  grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$work/log" | head -5 || true
  echo "fuzz_$t: FINDING after ${seconds} s: ${found:-no input kept, see $work/log}"
  findings+=("fuzz_$t ${found:-$work/log}")
done

if [ ${#findings[@]} -gt 0 ]; then
  echo "Findings:"
  printf '  %s\n' "${findings[@]}"
  exit 1
fi
echo "No findings in ${#targets[@]} targets of at least $runs runs each."
