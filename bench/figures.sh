#!/usr/bin/env bash
# Makes the figures of bench/README.md and prints them as its Markdown
# tables, each row with the command that makes that row alone (and prints
# that row's figures and nothing else). First it configures and builds the
# figures' builds (Release, with the test programs for conf_roundtrip and the
# benchmarks, and print_mnts without the hardening flags) and writes the large configuration files, as bench/README.md's
# set-up block does.
#   bench/figures.sh [TOPIC...]     TOPIC: startup, scale, check, set, log (default: all)
# Needs what scripts/install-deps.sh bench installs.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-figures
topics=("$@")
[ "${#topics[@]}" -gt 0 ] || topics=(startup scale check set log)
for t in "${topics[@]}"; do
  case $t in startup | scale | check | set | log) ;; *) echo "usage: $0 [startup|scale|check|set|log]..." >&2; exit 2 ;; esac
done

# bench/README.md's set-up commands but the dependency check (keep them alike).
mkdir -p "$build"
{
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKS_BUILD_BENCH=ON
  cmake --build "$build" -j"$(nproc)" --target print_mnts kestrova-conf conf_roundtrip conf_bench check_bench set_bench kslog_bench large_conf
  cmake -S . -B "$build-plain" -DCMAKE_BUILD_TYPE=Release -DKS_BUILD_TESTS=OFF -DKS_HARDEN=OFF
  cmake --build "$build-plain" -j"$(nproc)" --target print_mnts
  for n in 10000 100000 800000; do sh bench/make_large_conf.sh "$n" >"$build/writer-$n.conf"; done
} >"$build/setup.log" 2>&1 || { tail -n 40 "$build/setup.log"; echo "setting up $build failed (log: $build/setup.log)" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sep() { printf '%s' "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }

# bench_rows PROGRAM: one row per benchmark of a Google benchmark program,
# each made by its own command (bench/bench_median.sh: the median of five
# runs and the counters where it has them).
bench_rows() {
  local program=$1 name cmd
  "$program" --benchmark_list_tests >"$tmp/names" || { echo "$program cannot list its benchmarks" >&2; exit 1; }
  while IFS= read -r name; do
    cmd="bench/bench_median.sh $program $name"
    echo "| $name | $($cmd) | \`$cmd\` |"
  done <"$tmp/names"
}

for t in "${topics[@]}"; do
  case $t in
    startup)
      echo "Start-up:"
      echo
      bench/startup_cost.sh "$build/cmd/print_mnts/print_mnts"
      echo
      echo "Start-up of a build without the hardening flags (-DKS_HARDEN=OFF):"
      echo
      echo '| run | floor instructions | print_mnts instructions | ratio | floor peak kB | print_mnts peak kB | ratio | command |'
      echo '|---|---|---|---|---|---|---|---|'
      bench/startup_cost.sh "$build-plain/cmd/print_mnts/print_mnts" typical valid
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
      for n in 10000 100000 800000; do
        file=$build/writer-$n.conf
        size="$(sep "$n") entries, $(sep $(( $(stat -c %s "$file") / 1000 ))) kB"
        case $n in 10000) measures=instructions ;; 100000) measures="instructions peak" ;; *) measures=peak ;; esac
        for measure in $measures; do
          cmd="bench/roundtrip_cost.sh $measure $build $file"
          label=$([ "$measure" = peak ] && echo "peak resident kB" || echo instructions)
          echo "| $size | $label | $($cmd) | \`$cmd\` |"
        done
      done
      echo
      echo "Scale, conf_roundtrip against one plain pass over the same bytes, whole processes:"
      echo
      echo '| file | byte pass instructions | conf_roundtrip instructions | ratio | byte pass peak kB | conf_roundtrip peak kB | x the file | command |'
      echo '|---|---|---|---|---|---|---|---|'
      for n in 100000 800000; do bench/roundtrip_floor.sh "$build" "$build/writer-$n.conf"; done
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
      echo
      echo "Wall time and peak memory, whole processes, medians of five runs:"
      echo
      echo '| measure | print_mnts, or JSON report | kestrova-conf check, or text report | ratio | command |'
      echo '|---|---|---|---|---|'
      bench/check_wall.sh "$build" "$build/writer-100000.conf"
      ;;
    set)
      echo "kestrova-conf set of one key against kestrova-conf check of the same file, whole processes:"
      echo
      echo '| layout, key | check instructions | set instructions | ratio | command |'
      echo '|---|---|---|---|---|'
      for layout in writer hand; do
        bench/set_cost.sh "$build" 100000 "$layout" kestrova.port=9984
        bench/set_cost.sh "$build" 100000 "$layout" 'nfs.export paths[99999].path=/srv/last'
      done
      echo
      echo "The same in one process each (the set against the check plus the write), Google benchmark medians of five runs:"
      echo
      echo '| benchmark/entries/hand-written[/key] | median | command |'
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
