#!/usr/bin/env bash
# The Paradox benchmark: one run prints one table.
#
# For each size (100,000 and 1,000,000 records by default) it generates a
# keyed level 7 table with tools/gentable: 4 KiB blocks filled to 70
# percent (as a table grown by inserts is), a memo blob field, a primary
# index and two secondary indexes (Name: .X02/.Y02; City and Name,
# case-insensitive: .XG0/.YG0); and a second one like it with only the
# Name index, for the sort comparison. It then times the kxsorvel command,
# each round on a fresh copy (copied and synced untimed):
#   pack              full blocks in key order, blob file compacted, every
#                     index rebuilt
#   block size        4096 -> 8192 bytes
#   level             7 -> 5
#   language driver   ascii -> intl (alpha keys re-sorted, indexes rebuilt)
#   reindex           the primary and both secondary indexes
#   reindex, 1 index  the primary index and the Name index
# against:
#   floor   copying every file of the table through a 1 MiB buffer, then
#           fsync of each copy (bench_op copy)
#   pxlib   bench/px_floor.c: pxlib reads every record and writes them to a
#           new table, then fsync; the blob file is left alone (Debian's
#           pxlib aborts when it opens one), so it does less than a pack.
#           It takes about half a millisecond a record, so it runs once, at
#           sizes up to PXLIB_MAX records; beyond, its time is extrapolated
#           linearly from the largest size measured (marked ~; a lower
#           bound if it grows faster than linearly)
#   sort    LC_ALL=C sort of the Name keys, one a line, file to file (for
#           the reindex with the Name index)
# Seconds are wall time around the command (process start-up, opens,
# commit and fsyncs included); peak memory is the command's maximum
# resident set (GNU time's %M). Each operation runs RUNS times (default 3)
# with its peers right after it in the same round; times are medians,
# ratios medians of the rounds' ratios, peak memory the largest.
#
#   KX_BIN=build/release bench/paradox.sh [SIZE...]
# Environment: RUNS (3), PXLIB_MAX (100000; 0 skips pxlib), TMPDIR (needs
# about 2 GB for 1,000,000 records), BENCH_VERBOSE (every round on stderr).
set -euo pipefail
: "${KX_BIN:?set KX_BIN to a build folder (e.g. build/release)}"
sizes=("$@")
((${#sizes[@]})) || sizes=(100000 1000000)
runs=${RUNS:-3}
pxlib_max=${PXLIB_MAX:-100000}
op="$KX_BIN/bench/bench_op"
pxf="$KX_BIN/bench/px_floor"
cli="$KX_BIN/cli/kxsorvel"
gen="$KX_BIN/tools/gentable"
[ -x /usr/bin/time ] || { echo "bench: GNU time (/usr/bin/time) is needed for peak memory" >&2; exit 1; }
[ -x "$pxf" ] || pxlib_max=0  # built only where pxlib-dev is installed
work=$(mktemp -d "${TMPDIR:-/tmp}/kxpxbench.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$(date +%s)
load_start=$(cut -d' ' -f1-3 /proc/loadavg)

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }
maximum() { printf '%s\n' "$@" | sort -g | tail -1; }
div() { awk -v a="$1" -v b="$2" 'BEGIN{ if (b <= 0) print 0; else printf "%.4f", a / b }'; }
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN{print b - a}'; }

# fresh SRC_DIR STEM: a synced copy of the table's files in $work/run;
# prints the copy's table path.
fresh() {
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$1/$2".* "$work/run/"
  sync
  echo "$work/run/$2.db"
}

# cmd_once SRC_DIR STEM ARGS...: "SECONDS PEAK_KIB" of kxsorvel ARGS on a
# fresh copy (the table's path goes where ARGS has TABLE).
cmd_once() {
  local dir=$1 stem=$2 t t0 sec a args=()
  shift 2
  t=$(fresh "$dir" "$stem")
  for a in "$@"; do [ "$a" = TABLE ] && args+=("$t") || args+=("$a"); done
  t0=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/peak" "$cli" "${args[@]}" >/dev/null ||
    { echo "bench: kxsorvel ${args[*]} failed" >&2; exit 1; }
  sec=$(since "$t0")
  sync
  echo "$sec $(tail -1 "$work/peak")"
}
floor_once() {  # floor_once SRC_DIR STEM: seconds of the copy floor
  rm -rf "$work/floor"
  mkdir "$work/floor"
  "$op" copy "$work/floor" "$1/$2".* | cut -d' ' -f1
  rm -rf "$work/floor"
  sync
}
sort_once() {  # sort_once KEYS
  local t0=$EPOCHREALTIME
  LC_ALL=C sort -o "$1.sorted" "$1"
  since "$t0"
  rm -f "$1.sorted"
}
pxlib_once() {  # pxlib_once SRC_DIR STEM: seconds of pxlib's rewrite
  local t0
  rm -rf "$work/floor"
  mkdir "$work/floor"
  t0=$EPOCHREALTIME
  "$pxf" rewrite "$1/$2.db" "$work/floor/$2.db"
  since "$t0"
  rm -rf "$work/floor"
  sync
}

rows=()
# measure RECORDS LABEL SRC_DIR STEM PEERS ARGS...: RUNS rounds; PEERS is a
# comma list of floor and sort (then $keys); adds a row.
measure() {
  local n=$1 label=$2 dir=$3 stem=$4 peers=$5 sec kib v
  shift 5
  local s=() m=() fs=() fx=() ss=() sx=()
  for ((i = 0; i < runs; ++i)); do
    read -r sec kib < <(cmd_once "$dir" "$stem" "$@")
    s+=("$sec")
    m+=("$kib")
    local line="  $n $label: $sec s $kib KiB"
    if [[ ,$peers, == *,floor,* ]]; then
      v=$(floor_once "$dir" "$stem"); fs+=("$v"); fx+=("$(div "$sec" "$v")"); line+=", floor $v s"
    fi
    if [[ ,$peers, == *,sort,* ]]; then
      v=$(sort_once "$keys"); ss+=("$v"); sx+=("$(div "$sec" "$v")"); line+=", sort $v s"
    fi
    [ -z "${BENCH_VERBOSE:-}" ] || echo "$line" >&2
  done
  local f= fxm= so= sxm= p= px=
  if ((${#fs[@]})); then f=$(median "${fs[@]}"); fxm=$(median "${fx[@]}"); fi
  if ((${#ss[@]})); then so=$(median "${ss[@]}"); sxm=$(median "${sx[@]}"); fi
  local ours
  ours=$(median "${s[@]}")
  if [ "$label" = "pack" ] && [ -n "${pxlib_s:-}" ]; then
    p=$pxlib_s
    px=$(div "${p#\~}" "$ours")
  fi
  rows+=("$n|$label|$ours|$(maximum "${m[@]}")|$f|$fxm|$p|$px|$so|$sxm")
}

pxlib_fit=  # "RECORDS SECONDS" of the largest size pxlib was timed at
for n in "${sizes[@]}"; do
  d="$work/$n"
  mkdir -p "$d"
  "$gen" "$d/FULL.db" --paradox --level 7 --block-size 4096 --records "$n" --keyed --blob \
         --fill 70 --seed 1 --px-index Name --px-index City,Name:ci
  "$gen" "$d/ONE.db" --paradox --level 7 --block-size 4096 --records "$n" --keyed --blob \
         --fill 70 --seed 1 --px-index Name
  keys="$d/name.keys"
  if [ -x "$pxf" ]; then
    "$pxf" keys "$d/ONE.db" 2 "$keys"
  else
    keys=
  fi
  sync

  pxlib_s=
  if ((pxlib_max > 0 && n <= pxlib_max)); then
    pxlib_s=$(pxlib_once "$d" FULL)
    pxlib_fit="$n $pxlib_s"
  elif [ -n "$pxlib_fit" ]; then
    pxlib_s=$(awk -v n="$n" -v fit="$pxlib_fit" 'BEGIN{split(fit, f, " "); printf "~%.4g", f[2] * n / f[1]}')
  fi

  measure "$n" "pack" "$d" FULL floor pack TABLE
  measure "$n" "block size 4096 -> 8192" "$d" FULL floor set TABLE block-size 8192
  measure "$n" "level 7 -> 5" "$d" FULL floor set TABLE level 5
  measure "$n" "driver ascii -> intl" "$d" FULL floor set TABLE langdriver intl
  measure "$n" "reindex, primary + 2 secondary" "$d" FULL floor reindex TABLE
  if [ -n "$keys" ]; then
    measure "$n" "reindex, primary + Name index" "$d" ONE floor,sort reindex TABLE
  else
    measure "$n" "reindex, primary + Name index" "$d" ONE floor reindex TABLE
  fi
  rm -rf "$d"
done

echo "kxSorvel Paradox benchmark: $(nproc) cores, $(awk -F': ' '/model name/{print $2; exit}' /proc/cpuinfo)," \
     "$(uname -sr), $(df -T "$work" | awk 'NR==2{print $2}') in ${TMPDIR:-/tmp}; $runs rounds"
echo "keyed level 7 tables, 4 KiB blocks 70% full, a memo blob field, two secondary indexes;"
echo "'cmd' = the kxsorvel command (seconds, medians), 'x floor' = cmd / (copy of every file + fsync),"
echo "'pxlib/cmd' = how many times slower pxlib's read-all write-all rewrite is (~ = extrapolated),"
echo "'x sort' = cmd / LC_ALL=C sort of the Name keys (medians of the rounds' ratios)"
echo "load average at the start: $load_start; at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
fmt='%-8s %-32s %8s %8s %8s %7s %9s %9s %7s %6s\n'
printf "$fmt" records operation cmd "peak MiB" floor "x floor" pxlib pxlib/cmd sort "x sort"
num() { [ -n "$1" ] && awk -v v="$1" -v f="$2" 'BEGIN{printf f, v}' || echo -; }
for r in "${rows[@]}"; do
  IFS='|' read -r n what o kib f fx p px s sx <<<"$r"
  printf "$fmt" "$n" "$what" "$(num "$o" %.4f)" "$(awk -v k="$kib" 'BEGIN{printf "%.1f", k / 1024}')" \
         "$(num "$f" %.4f)" "$(num "$fx" %.2f)" "${p:--}" "$(num "$px" %.0f)" \
         "$(num "$s" %.4f)" "$(num "$sx" %.2f)"
done
echo "total $(($(date +%s) - started)) s"
