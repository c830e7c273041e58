#!/usr/bin/env bash
# Makes the figures of the README's "Measured figures" section and prints
# them as its Markdown tables, each row with the command that makes that row
# alone. First it configures and builds the figures' build (Release, with the
# test programs for conf_roundtrip and the benchmarks) and writes the large
# configuration files, as the section's first commands do.
#   bench/figures.sh [TOPIC...]     TOPIC: startup, scale, check, set, log (default: all)
# Needs what scripts/install-deps.sh bench installs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-figures
topics=("$@")
[ "${#topics[@]}" -gt 0 ] || topics=(startup scale check set log)
for t in "${topics[@]}"; do
  case $t in startup | scale | check | log) ;; *) echo "usage: $0 [startup|scale|check|log]..." >&2; exit 2 ;; esac
done

# The section's set-up commands but the dependency check (keep them alike).
mkdir -p "$build"
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKS_BUILD_BENCH=ON
  cmake --build "$build" -j"$(nproc)" --target print_mnts kestrova-conf conf_roundtrip conf_bench check_bench set_bench kslog_bench
  for n in 10000 100000 800000; do sh bench/make_large_conf.sh "$n" >"$build/writer-$n.conf"; done
} >"$build/setup.log" 2>&1 || { tail -n 40 "$build/setup.log"; echo "setting up $build failed (log: $build/setup.log)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sep() { printf '%s' "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

# bench_rows PROGRAM: runs a Google benchmark program with five repetitions
# and prints one row per benchmark from the medians: the time, the counters
# where it has them, and the command that makes the row.
bench_rows() {
  local program=$1
  "$program" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$tmp/out.json" --benchmark_out_format=json >"$tmp/console" 2>&1 ||
    { cat "$tmp/console" >&2; echo "$program failed" >&2; exit 1; }
  python3 - "$tmp/out.json" "$program" <<'EOF'
import json, sys
data = json.load(open(sys.argv[1]))
for b in data["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    name = b["run_name"]
    t = b["real_time"]
    unit = b["time_unit"]
    time = f"{t:.3g} {unit}" if t < 100 else f"{t:.0f} {unit}"
    counters = ", ".join(f"{k} {b[k]:.3g}" for k in ("text_MB", "peak_x_text") if k in b)
    cmd = (f"{sys.argv[2]} --benchmark_filter='^{name}$' --benchmark_repetitions=5 "
           "--benchmark_report_aggregates_only=true")
    cells = [name, time] + ([counters] if counters else []) + [f"`{cmd}`"]
    print("| " + " | ".join(cells) + " |")
EOF
}

for t in "${topics[@]}"; do
  case $t in
    startup)
      echo "Start-up:"
      echo
      bench/startup_cost.sh "$build/cmd/print_mnts/print_mnts"
      ;;
    scale)
      echo "Scale, Google benchmark medians of five runs:"
      echo
      echo '| benchmark/entries | median | text, peak heap | command |'
      echo '|---|---|---|---|'
      bench_rows "$build/bench/conf_bench"
      echo
      echo "Scale, conf_roundtrip on files in the writer's layout:"
      echo
      echo '| file | measure | figure | command |'
      echo '|---|---|---|---|'
      rt=$build/internal/pkg/kestrovaconf/conf_roundtrip
      for n in 10000 100000; do
        file=$build/writer-$n.conf
        cmd="valgrind --tool=callgrind --callgrind-out-file=/dev/null $rt $file"
        i=$($cmd 2>&1 >/dev/null | sed -n 's/.*I *refs: *//p' | tr -d ,)
        echo "| $(sep "$n") entries, $(sep $(( $(stat -c %s "$file") / 1000 ))) kB | instructions | $(sep "$i") | \`$cmd\` |"
      done
      for n in 100000 800000; do
        file=$build/writer-$n.conf
        cmd="/usr/bin/time -f %M $rt $file"
        kb=$($cmd 2>&1 >/dev/null | tail -n 1)
        size=$(( $(stat -c %s "$file") / 1000 ))
        echo "| $(sep "$n") entries, $(sep "$size") kB | peak resident kB | $(sep "$kb") ($(awk -v a="$kb" -v b="$size" 'BEGIN{printf "%.2f", a/b}') x the file) | \`$cmd\` |"
      done
      ;;
    check)
      echo "The check against the start-up's load, whole processes:"
      echo
      echo '| file | print_mnts instructions | kestrova-conf check instructions | ratio | command |'
      echo '|---|---|---|---|---|'
      bench/check_cost.sh "$build" "$build/writer-100000.conf"
      echo
      echo "The same in one process each, Google benchmark medians of five runs:"
      echo
      echo '| benchmark/entries | median | command |'
      echo '|---|---|---|'
      bench_rows "$build/bench/check_bench"
      ;;
    set)
      echo "kestrova-conf set of one key against check plus write, Google benchmark medians of five runs:"
      echo
      echo '| benchmark/entries/hand-written | median | command |'
      echo '|---|---|---|'
      bench_rows "$build/bench/set_bench"
      ;;
    log)
      echo "Log calls, Google benchmark medians of five runs:"
      echo
      echo '| benchmark | median | command |'
      echo '|---|---|---|'
      bench_rows "$build/bench/kslog_bench"
      ;;
  esac
  echo
done
