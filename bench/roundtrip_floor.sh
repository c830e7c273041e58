#!/usr/bin/env bash
# conf_roundtrip (read a configuration file, form the record, write it back)
# against one plain pass over the same bytes (bench/byte_pass.c, built here
# with cc -O2), as whole processes: instructions counted by callgrind, and the
# peak resident memory (the largest of three runs, /usr/bin/time) as a
# multiple of the file's size. Prints one Markdown table row.
#   bench/roundtrip_floor.sh BUILD FILE
# BUILD is a build folder holding internal/pkg/kestrovaconf/conf_roundtrip.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD FILE" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
rt=$(realpath "$1")/internal/pkg/kestrovaconf/conf_roundtrip
file=$(realpath "$2")
[ -x "$rt" ] || { echo "no program at $rt" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed (scripts/install-deps.sh bench)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (scripts/install-deps.sh bench)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/byte_pass" "$here/byte_pass.c"
# Both must write the file back unchanged, or the pass is not the round trip's floor.
"$work/byte_pass" "$file" >"$work/pass.out"
"$rt" "$file" >"$work/rt.out"
cmp -s "$file" "$work/pass.out" && cmp -s "$file" "$work/rt.out" ||
  { echo "$file: byte_pass or conf_roundtrip does not write the file back unchanged" >&2; exit 1; }
rm -f "$work"/*.out
instructions() {  # program file
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*I *refs: *//p' | tr -d ,
}
peak_kb() {  # program file
  local best=0 kb
  for _ in 1 2 3; do
    kb=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1)
    [ "$kb" -gt "$best" ] && best=$kb
  done
  echo "$best"
}
pi=$(instructions "$work/byte_pass" "$file")
ri=$(instructions "$rt" "$file")
pm=$(peak_kb "$work/byte_pass" "$file")
rm_=$(peak_kb "$rt" "$file")
kb=$(( $(stat -L -c %s "$file") / 1000 ))
sep() { printf '%s' "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
printf '| %s kB | %s | %s | %s | %s | %s | %s | `%s` |\n' "$(sep "$kb")" "$(sep "$pi")" "$(sep "$ri")" "$(ratio "$ri" "$pi")" \
  "$(sep "$pm")" "$(sep "$rm_")" "$(ratio "$rm_" "$kb")" "bench/roundtrip_floor.sh $1 $2"
