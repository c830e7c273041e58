#!/usr/bin/env bash
# The administrator's check of a configuration file against the start-up's
# load of the same file, as whole processes in instructions counted by
# callgrind: print_mnts reading FILE as ./etc/kestrova.conf, and
# `kestrova-conf check` of it. Prints one Markdown table row.
#   bench/check_cost.sh BUILD FILE
# BUILD is a build folder holding both programs (cmd/print_mnts/print_mnts,
# cmd/kestrova-conf/kestrova-conf).
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD FILE" >&2; exit 2; }
build=$(realpath "$1")
file=$(realpath "$2")
command -v valgrind >/dev/null || { echo "valgrind is needed (scripts/install-deps.sh bench)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/etc"
ln -s "$file" "$work/etc/kestrova.conf"
instructions() {  # program args...
  (cd "$work" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null) |
    sed -n 's/.*I *refs: *//p' | tr -d ,
}
load=$(instructions "$build/cmd/print_mnts/print_mnts")
check=$(instructions "$build/cmd/kestrova-conf/kestrova-conf" check etc/kestrova.conf || true)
sep() { printf '%s' "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
kb=$(( $(stat -L -c %s "$file") / 1000 ))
printf '| %s kB | %s | %s | %s | `%s` |\n' "$(sep "$kb")" "$(sep "$load")" "$(sep "$check")" \
  "$(awk -v a="$check" -v b="$load" 'BEGIN{printf "%.2f", a/b}')" "bench/check_cost.sh $1 $2"
