#!/usr/bin/env bash
# `kestrova-conf set` of one key against `kestrova-conf check` of the same
# file, as whole processes in instructions counted by callgrind. The file is
# the benchmarks' large text (large_conf ENTRIES [hand]); the set writes it
# through the file layer, so its count holds the write (its instructions; the
# time the system takes to write the bytes is not counted). The set must
# change that key's line alone. Prints one Markdown table row.
#   bench/set_cost.sh BUILD ENTRIES writer|hand KEY=VALUE
# BUILD is a build folder holding kestrova-conf and bench/large_conf.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 BUILD ENTRIES writer|hand KEY=VALUE" >&2; exit 2; }
build=$(realpath "$1")
entries=$2
layout=$3
change=$4
case $layout in writer) hand= ;; hand) hand=hand ;; *) echo "$0: the layout is writer or hand" >&2; exit 2 ;; esac
command -v valgrind >/dev/null || { echo "valgrind is needed (scripts/install-deps.sh bench)" >&2; exit 1; }
conf=$build/cmd/kestrova-conf/kestrova-conf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/large_conf" "$entries" $hand >"$work/old.conf"
cp "$work/old.conf" "$work/kestrova.conf"
instructions() {  # program args...
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*I *refs: *//p' | tr -d ,
}
check=$(instructions "$conf" check "$work/kestrova.conf")
set=$(instructions "$conf" set -f "$work/kestrova.conf" "$change")
changed=$(diff "$work/old.conf" "$work/kestrova.conf" | grep -c '^>' || true)
[ "$changed" -eq 1 ] || { echo "$0: the set changed $changed lines, not one" >&2; exit 1; }
sep() { printf '%s' "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
printf '| %s, %s | %s | %s | %s | `%s` |\n' "$layout" "${change%%=*}" "$(sep "$check")" "$(sep "$set")" \
  "$(awk -v a="$set" -v b="$check" 'BEGIN{printf "%.3f", a/b}')" "bench/set_cost.sh $1 $2 $3 '$4'"
