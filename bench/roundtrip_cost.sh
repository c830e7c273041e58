#!/usr/bin/env bash
# The cost of forming a configuration from FILE and writing it back, as the
# test driver conf_roundtrip does, as a whole process: in instructions
# counted by callgrind, or in peak resident memory (/usr/bin/time) with its
# ratio to the file's size. Prints the figure alone ("63,009,070" or
# "39,836 (2.75 x the file)"); what the driver writes goes nowhere.
#   bench/roundtrip_cost.sh instructions|peak BUILD FILE
# BUILD is a build folder with the test programs (conf_roundtrip).
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 instructions|peak BUILD FILE" >&2; exit 2; }
measure=$1
roundtrip=$2/internal/pkg/kestrovaconf/conf_roundtrip
file=$3
[ -x "$roundtrip" ] || { echo "no conf_roundtrip in $2" >&2; exit 1; }
[ -f "$file" ] || { echo "no file $file" >&2; exit 1; }
sep() { printf '%s' "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
case $measure in
  instructions)
    command -v valgrind >/dev/null || { echo "valgrind is needed (scripts/install-deps.sh bench)" >&2; exit 1; }
    n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$roundtrip" "$file" 2>&1 >/dev/null |
      sed -n 's/.*I *refs: *//p' | tr -d ,)
    [ -n "$n" ] || { echo "callgrind gave no instruction count" >&2; exit 1; }
    sep "$n"
    echo
    ;;
  peak)
    [ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (scripts/install-deps.sh bench)" >&2; exit 1; }
    kb=$(/usr/bin/time -f %M "$roundtrip" "$file" 2>&1 >/dev/null | tail -n 1)
    size=$(( $(stat -c %s "$file") / 1000 ))
    printf '%s (%s x the file)\n' "$(sep "$kb")" "$(awk -v a="$kb" -v b="$size" 'BEGIN{printf "%.2f", a/b}')"
    ;;
  *) echo "usage: $0 instructions|peak BUILD FILE" >&2; exit 2 ;;
esac
