#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan (KX_FUZZ=ON) and fuzzes
# each for SECONDS, one after the other on one core. New inputs go to the
# build folder, never into tests/fuzz/corpus; crash, leak and timeout files
# go to <build>/fuzz-artifacts/<target>/ (kept across runs; a run counts
# only its own). Prints a line per target and a summary; exits 1 when any
# target found something.
#
#   tests/fuzz/run_fuzz.sh SECONDS [TARGET...]     (build folder: $KX_FUZZ_BUILD, default build/fuzz)
set -uo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
shift || true
build=${KX_FUZZ_BUILD:-build/fuzz}
# The scratch folders of the targets: memory when it can be (regenerations
# sync the files they commit).
if [ -z "${TMPDIR:-}" ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
clang=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$clang" ]; then
  echo "fuzz: no clang++ (install clang-14 libfuzzer-14-dev libclang-rt-14-dev)" >&2
  exit 2
fi
CXX=$clang cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON \
  -DKX_BUILD_TESTS=OFF >/dev/null || exit 2
cmake --build "$build" -j2 --target fuzz_all || exit 2

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(ls tests/fuzz/targets | sed -n 's/\.cc$//p'))
fi
found=0 total_execs=0 total_corpus=0
for t in "${targets[@]}"; do
  work="$build/fuzz-corpus/$t" artifacts="$build/fuzz-artifacts/$t"
  mkdir -p "$work" "$artifacts"
  log="$build/fuzz-$t.log"
  touch "$log.start"  # artifacts newer than this are this run's
  "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=1024 \
    -max_len=262144 -print_final_stats=1 -dict=tests/fuzz/formats.dict \
    -artifact_prefix="$artifacts/" "$work" "tests/fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(ls "$work" | wc -l)
  crashes=$(find "$artifacts" -type f -newer "$log.start" | wc -l)
  echo "fuzz $t: ${seconds}s execs=${execs:-0} cov=${cov:-?} ft=${ft:-?} corpus=$corp artifacts=$crashes rc=$rc"
  [ "$rc" = 0 ] && [ "$crashes" = 0 ] || { found=1; grep -m3 -E 'ERROR|SUMMARY|fuzz check failed' "$log"; }
  total_execs=$((total_execs + ${execs:-0}))
  total_corpus=$((total_corpus + corp))
done
rm -f "$build"/fuzz-*.log.start
echo "fuzz targets=${#targets[@]} cpu-s=$((seconds * ${#targets[@]})) execs=$total_execs corpus=$total_corpus found=$found (artifacts in $build/fuzz-artifacts)"
exit $found
