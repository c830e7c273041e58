#!/usr/bin/env bash
# The administrator's check against the start-up's load of the same file in
# wall time and peak resident memory, whole processes, medians of five runs
# (/usr/bin/time): print_mnts reading FILE as ./etc/kestrova.conf, and
# `kestrova-conf check` of it. Then the check's text report against its JSON
# one on a file of 10,000 diagnostics (relative export paths, one a line),
# with the default bound on shown diagnostics and with all of them shown.
# Prints Markdown table rows.
#   bench/check_wall.sh BUILD FILE
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD FILE" >&2; exit 2; }
build=$(realpath "$1")
file=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/etc"
ln -s "$file" "$work/etc/kestrova.conf"
# median FORMAT program args...: the median of five runs of /usr/bin/time's FORMAT.
median() {
  local format=$1
  shift
  for _ in 1 2 3 4 5; do
    (cd "$work" && /usr/bin/time -f "$format" "$@" 2>&1 >/dev/null | tail -n 1)
  done | sort -n | sed -n 3p
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }
load=("$build/cmd/print_mnts/print_mnts")
check=("$build/cmd/kestrova-conf/kestrova-conf" check etc/kestrova.conf)
lt=$(median %e "${load[@]}")
ct=$(median %e "${check[@]}")
lm=$(median %M "${load[@]}")
cm=$(median %M "${check[@]}")
echo "| wall seconds | $lt | $ct | $(ratio "$ct" "$lt") | \`bench/check_wall.sh $1 $2\` |"
echo "| peak resident kB | $lm | $cm | $(ratio "$cm" "$lm") | \`bench/check_wall.sh $1 $2\` |"
{
  printf 'ipaddr: 10.0.0.5\nnetmask: 255.255.255.0\nnetwork: 10.0.0.0\nnfs:\n  export paths:\n'
  for i in $(seq 0 9999); do printf '  - path: srv/%d\n' "$i"; done
} >"$work/etc/kestrova.conf.10k"
json=$(median %e "${check[@]}.10k" --format=json)
for bound in "" --max-diagnostics=0; do
  text=$(median %e "${check[@]}.10k" $bound)
  echo "| 10,000 diagnostics: text${bound:+ ($bound)} against JSON, seconds | $json | $text | $(ratio "$text" "$json") | \`bench/check_wall.sh $1 $2\` |"
done
