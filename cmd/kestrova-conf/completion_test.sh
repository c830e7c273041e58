#!/bin/bash
# The bash completion of kestrova-conf in a real bash: it is registered for
# the program (complete -p), and for each command line of the table the
# completion function offers exactly the words listed, with the key paths
# that the built program lists.
# Usage: completion_test.sh KESTROVA_CONF COMPLETION_FILE
set -u
program=$1
completion=$(readlink -f "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ln -s "$(readlink -f "$program")" "$tmp/kestrova-conf"
touch "$tmp/site.conf"

# Each case: the words of the command line (the last is being completed, | between
# words) and the offers expected, one a line.
run_case() {
  local label=$1 line=$2 want=$3
  local got
  got=$(cd "$tmp" && PATH="$tmp:$PATH" bash --norc --noprofile -c '
    source "$1" || exit 1
    IFS="|" read -r -a COMP_WORDS <<<"$2"
    [[ $2 == *"|" ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _kestrova_conf
    printf "%s\n" "${COMPREPLY[@]}"
  ' sh "$completion" "$line" | sort)
  want=$(printf '%s' "$want" | sort)
  if [ "$got" != "$want" ]; then
    printf 'completion of %s (%s):\n  want: %s\n  got:  %s\n' "$label" "$line" "$(echo $want)" "$(echo $got)"
    status=1
  fi
}

status=0
registered=$(bash --norc --noprofile -c 'source "$1" && complete -p kestrova-conf' sh "$completion")
if [ "$registered" != "complete -F _kestrova_conf kestrova-conf" ]; then
  echo "complete -p kestrova-conf gives: $registered"
  status=1
fi

run_case "the commands" "kestrova-conf|" "$(printf '%s\n' check show schema get set unset edit keys explain diff --help --version)"
run_case "a command's prefix" "kestrova-conf|s" "$(printf '%s\n' show schema set)"
run_case "set's options" "kestrova-conf|set|--d" "$(printf '%s\n' --dry-run --diff)"
run_case "a section's keys for get" "kestrova-conf|get|kestrova.s" "$(printf '%s\n' kestrova.secure kestrova.syslog)"
run_case "a key with a blank, quoted for the shell" "kestrova-conf|get|kestrova.up" 'kestrova.update\ interval'
run_case "set offers KEY=" "kestrova-conf|set|tftp.t" "tftp.tftproot="
run_case "unset offers list entries" "kestrova-conf|unset|nfs.export" "$(printf '%s\n' 'nfs.export\ paths\[0\]' 'nfs.export\ paths\[0\].path' 'nfs.export\ paths\[0\].export\ options' 'nfs.export\ paths\[0\].mount\ options' 'nfs.export\ paths\[0\].mount')"
run_case "files after -f" "kestrova-conf|set|-f|si" "site.conf"
run_case "formats" "kestrova-conf|keys|--format|=|j" "json"
run_case "no keys for an unknown command" "kestrova-conf|frobnicate|k" ""
exit $status
