#!/usr/bin/env bash
# Whole-process cost of print_mnts against the floor program
# (bench/floor_print_mnts.c: the same system calls and output bytes, nothing
# else), in instructions counted by callgrind and in peak resident memory
# (the largest of five runs' maximum resident set sizes, /usr/bin/time).
#   bench/startup_cost.sh PRINT_MNTS [RUN...]
# The runs: "typical" (no configuration file, so the probe runs), "valid" (a
# file that gives address and netmask, nothing else), one for each
# bench/configs/NAME.conf (run NAME) and, where it exists,
# docs/kestrova.conf.example (run kestrova.conf.example); each file is
# copied to ./etc/kestrova.conf of a working directory of its own. Without
# RUN names every run is made and a Markdown table printed, one row a run,
# each with the command that makes that row alone; with RUN names, their
# rows alone.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
[ "$#" -ge 1 ] || { echo "usage: $0 PRINT_MNTS [RUN...]" >&2; exit 2; }
bin_arg=$1
shift
bin=$(realpath "$bin_arg")
[ -x "$bin" ] || { echo "no program at $bin_arg" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed (scripts/install-deps.sh bench)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (scripts/install-deps.sh bench)" >&2; exit 1; }
command -v cc >/dev/null || { echo "a C compiler (cc) is needed (scripts/install-deps.sh build)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/floor_print_mnts" "$here/floor_print_mnts.c"
mkdir -p "$work/typical" "$work/valid/etc"
printf 'ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\n' >"$work/valid/etc/kestrova.conf"
runs=(typical valid)
add_run() {  # name file
  mkdir -p "$work/$1/etc"
  cp "$2" "$work/$1/etc/kestrova.conf"
  runs+=("$1")
}
for conf in "$here"/configs/*.conf; do
  [ -e "$conf" ] && add_run "$(basename "$conf" .conf)" "$conf"
done
[ -f "$repo/docs/kestrova.conf.example" ] && add_run kestrova.conf.example "$repo/docs/kestrova.conf.example"
if [ "$#" -gt 0 ]; then
  for want in "$@"; do
    [ -d "$work/$want" ] || { echo "no run named $want; the runs: ${runs[*]}" >&2; exit 2; }
  done
  runs=("$@")
fi

instructions() {  # dir program
  local n
  n=$(cd "$1" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$2" 2>&1 >/dev/null |
    sed -n 's/.*I *refs: *//p' | tr -d ,)
  [ -n "$n" ] || { echo "callgrind gave no instruction count for $2 in $1" >&2; exit 1; }
  echo "$n"
}
peak_kb() {  # dir program
  local best=0 kb
  for _ in 1 2 3 4 5; do
    kb=$(cd "$1" && /usr/bin/time -f %M "$2" 2>&1 >/dev/null | tail -n 1)
    [ "$kb" -gt "$best" ] && best=$kb
  done
  echo "$best"
}
# Whole numbers with thousands separators, as the README writes them.
sep() { printf '%s' "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }

# The table's head only for the whole table: a row's own command prints its
# row alone.
if [ "$#" -eq 0 ]; then
  echo '| run | floor instructions | print_mnts instructions | ratio | floor peak kB | print_mnts peak kB | ratio | command |'
  echo '|---|---|---|---|---|---|---|---|'
fi
for run in "${runs[@]}"; do
  # Both programs must print the same bytes in the run, or the floor is not one.
  (cd "$work/$run" && "$work/floor_print_mnts" >floor.out 2>floor.err && "$bin" >print_mnts.out 2>print_mnts.err)
  if ! cmp -s "$work/$run/floor.out" "$work/$run/print_mnts.out" || ! cmp -s "$work/$run/floor.err" "$work/$run/print_mnts.err"; then
    echo "run $run: print_mnts and the floor print different bytes:" >&2
    diff "$work/$run/floor.out" "$work/$run/print_mnts.out" >&2 || true
    diff "$work/$run/floor.err" "$work/$run/print_mnts.err" >&2 || true
    exit 1
  fi
  rm -f "$work/$run"/*.out "$work/$run"/*.err
  fi_=$(instructions "$work/$run" "$work/floor_print_mnts")
  pi=$(instructions "$work/$run" "$bin")
  fm=$(peak_kb "$work/$run" "$work/floor_print_mnts")
  pm=$(peak_kb "$work/$run" "$bin")
  printf '| %s | %s | %s | %s | %s | %s | %s | `bench/startup_cost.sh %s %s` |\n' "$run" "$(sep "$fi_")" "$(sep "$pi")" \
    "$(ratio "$pi" "$fi_")" "$(sep "$fm")" "$(sep "$pm")" "$(ratio "$pm" "$fm")" "$bin_arg" "$run"
done
