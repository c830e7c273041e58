#!/usr/bin/env bash
# One Google benchmark, run five times: prints its median time and, where
# the benchmark reports them, its counters text_MB and peak_x_text, as the
# cells of its row in bench/README.md ("16.9 ms | text_MB 1.2, peak_x_text
# 0.0575"), and nothing else. The benchmark's own output is shown only when
# it fails.
#   bench/bench_median.sh PROGRAM BENCHMARK
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 PROGRAM BENCHMARK" >&2; exit 2; }
program=$1
name=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$program" --benchmark_filter="^$name\$" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$tmp/out.json" --benchmark_out_format=json >"$tmp/console" 2>&1 ||
  { cat "$tmp/console" >&2; echo "$program failed" >&2; exit 1; }
python3 - "$tmp/out.json" "$name" <<'PY'
import json, sys
medians = [b for b in json.load(open(sys.argv[1]))["benchmarks"]
           if b.get("aggregate_name") == "median" and b["run_name"] == sys.argv[2]]
if len(medians) != 1:
    sys.exit(f"no median of {sys.argv[2]} in the benchmark's report")
b = medians[0]
t, unit = b["real_time"], b["time_unit"]
cells = [f"{t:.3g} {unit}" if t < 100 else f"{t:.0f} {unit}"]
counters = ", ".join(f"{k} {b[k]:.3g}" for k in ("text_MB", "peak_x_text") if k in b)
if counters:
    cells.append(counters)
print(" | ".join(cells))
PY
