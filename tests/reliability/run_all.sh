#!/usr/bin/env bash
# Runs the long version of every reliability suite, scaled by MINUTES, and
# prints one summary line per suite (tests/reliability/summary.py); exits 1
# when any damage figure is not 0 or a suite failed.
#
#   tests/reliability/run_all.sh [MINUTES]      (default 600: the full scale)
#
# MINUTES scales what has a length: fuzzing 3*MINUTES seconds per target,
# the lock soak MINUTES seconds per family, 2.2*MINUTES kills of the real
# command per operation (15 operations), the cancel sweep's table size and
# runs. Below 60 the power-loss and full-disk sweeps run their quick
# versions. The deterministic sweeps have a fixed size. Wall time is well
# over MINUTES on a loaded machine. KX_BUILD (default build/test) is the
# test build, KX_RELIABILITY_SUITES a subset ("crash-kill fuzz ...").
set -uo pipefail
cd "$(dirname "$0")/../.."
minutes=${1:-600}
[[ $minutes =~ ^[0-9]+$ ]] && ((minutes > 0)) || { echo "MINUTES must be a whole number above 0" >&2; exit 2; }
build=${KX_BUILD:-build/test}
logs=$build/reliability
mkdir -p "$logs" && rm -f "$logs"/*.log "$logs"/*.rc
suites=${KX_RELIABILITY_SUITES:-crash-kill fault-inject malformed powerloss-sim enospc locks command-kills cancel fuzz}

max() { echo $(($1 > $2 ? $1 : $2)); }
wide=$((minutes >= 60))
fuzz_seconds=$(max 3 $((minutes * 3)))
soak_seconds=$(max 2 "$minutes")
kills=$(max 4 $((minutes * 11 / 5)))
cancel_runs=$(max 4 $((minutes / 30)))
cancel_records=$(max 60000 $((minutes * 1700 > 1000000 ? 1000000 : minutes * 1700)))
python=$(command -v /usr/bin/python3 || command -v python3)  # the one with python3-dbf and dbfread
storage=$build/tests/storage_tests
paradox=$build/tests/paradox_tests

run_suite() {  # run_suite NAME COMMAND...
  echo "== $1: ${*:2}"
  local start=$SECONDS
  "${@:2}" 2>&1 | tee "$logs/$1.log"
  echo "${PIPESTATUS[0]}" >"$logs/$1.rc"
  echo "== $1: $((SECONDS - start)) s"
}

suite() {
  case "$1" in
    crash-kill) run_suite crash-kill "$storage" \
      --gtest_filter='RewriteCrash.*:IndexRewriteCrash.*:ParadoxRewriteCrash.*' ;;
    fault-inject) run_suite fault-inject "$storage" \
      --gtest_filter='RewriteFaults.*:IndexRewriteFaults.*:ParadoxRewriteFaults.*' ;;
    malformed) run_suite malformed bash -c \
      "'$storage' --gtest_filter='Corruption.*' && '$paradox' --gtest_filter='PxMalformed.*'" ;;
    powerloss-sim)
      if ((wide)); then export KX_POWERLOSS_SEEDS=24; fi
      run_suite powerloss-sim "$storage" --gtest_filter='PowerLoss.*'
      unset KX_POWERLOSS_SEEDS ;;
    enospc)
      if ((wide)); then export KX_DISKFULL_WIDE=1; fi
      run_suite enospc "$storage" --gtest_filter='DiskFull.*'
      unset KX_DISKFULL_WIDE ;;
    locks) KX_LOCK_SOAK_SECONDS=$soak_seconds run_suite locks "$storage" \
      --gtest_filter='LockScenarios.*:LockSoak.*' ;;
    command-kills) KX_BINARY_DIR=$build KX_KILLS=$kills KX_KILL_RECORDS=5000 KX_KILL_FOXPRO=1 \
      KX_KILL_SEED=${KX_KILL_SEED:-$RANDOM} run_suite command-kills "$python" tests/cli/command_kills.py ;;
    cancel) KX_BINARY_DIR=$build KX_CANCEL_RECORDS=$cancel_records KX_CANCEL_RUNS=$cancel_runs \
      run_suite cancel "$python" tests/cli/cancel_sweep.py ;;
    fuzz) run_suite fuzz tests/fuzz/run_fuzz.sh "$fuzz_seconds" ;;
    *) echo "unknown suite $1" >&2; return 2 ;;
  esac
}

echo "reliability: scale $minutes (fuzz ${fuzz_seconds}s per target, soak ${soak_seconds}s per family," \
  "$kills command kills per operation, cancel $cancel_runs runs of $cancel_records records," \
  "power loss and full disk $( ((wide)) && echo wide || echo quick)); logs in $logs"
for s in $suites; do suite "$s"; done
echo
echo "== reliability summary (scale $minutes, $(date -u +%Y-%m-%dT%H:%MZ))"
tests/reliability/summary.py "$logs" | tee "$logs/summary.txt"
exit "${PIPESTATUS[0]}"
