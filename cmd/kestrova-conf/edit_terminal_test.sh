#!/bin/bash
# kestrova-conf edit in a real terminal: a tmux server of the test's own
# (its own socket in a temporary folder) runs the command with an editor
# script that the test drives: each round the script puts the test's next
# text into the copy and waits for a key press, which the test sends with
# tmux send-keys; the test answers the question after a refused copy the same
# way. Skipped (exit 77) without tmux.
# Usage: edit_terminal_test.sh KESTROVA_CONF
set -u
program=$(readlink -f "$1")
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
tmp=$(mktemp -d)
sock=$tmp/tmux.sock
cleanup() {
  tmux -S "$sock" kill-server 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

cat >"$tmp/editor.sh" <<'SCRIPT'
# The driven editor: round N copies round.N (when there is one) over the file.
dir=$(dirname "$0")
n=$(( $(cat "$dir/rounds" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$dir/rounds"
[ -f "$dir/round.$n" ] && cat "$dir/round.$n" >"$1"
echo "EDITOR READY $n"
read -r _
SCRIPT

status=0
original='kestrova:
  port: 9983 # the port
'
bad='kestrova:
  port: abc # the port
'
good='kestrova:
  port: 9984 # the port
'

# Waits until the pane shows `text` (at most 60 s, a bound against a hang only).
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    tmux -S "$sock" capture-pane -p -t edit 2>/dev/null | grep -qF -- "$1" && return 0
    [ -f "$tmp/exit" ] && tmux -S "$sock" capture-pane -p -t edit 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  echo "the terminal never showed: $1"
  tmux -S "$sock" capture-pane -p -t edit 2>/dev/null
  return 1
}

wait_exit() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ -s "$tmp/exit" ] && { cat "$tmp/exit"; return 0; }
    sleep 0.1
  done
  echo "timeout"
}

# One session: the rounds' texts, the keys sent after each prompt, the
# expected exit status and file text.
run_session() {
  local label=$1 want_status=$2 want_text=$3
  shift 3
  rm -f "$tmp/exit" "$tmp/rounds" "$tmp"/round.*
  printf '%s' "$original" >"$tmp/k.conf"
  local n=1
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    printf '%s' "$1" >"$tmp/round.$n"
    n=$((n + 1))
    shift
  done
  [ $# -gt 0 ] && shift
  tmux -S "$sock" new-session -d -s edit -x 160 -y 40 \
    "cd '$tmp' && VISUAL= EDITOR='sh $tmp/editor.sh' '$program' edit -f k.conf; echo \$? >'$tmp/exit'; sleep 30"
  local round=1
  wait_for "EDITOR READY $round" || { status=1; tmux -S "$sock" kill-session -t edit; return; }
  tmux -S "$sock" send-keys -t edit Enter
  for answer in "$@"; do
    wait_for "What now?" || { status=1; break; }
    tmux -S "$sock" send-keys -t edit "$answer" Enter
    if [ "$answer" = e ]; then
      round=$((round + 1))
      wait_for "EDITOR READY $round" || { status=1; break; }
      tmux -S "$sock" send-keys -t edit Enter
    fi
    # A later question must not be taken for this one.
    tmux -S "$sock" clear-history -t edit
  done
  local got
  got=$(wait_exit)
  tmux -S "$sock" kill-session -t edit 2>/dev/null
  if [ "$got" != "$want_status" ]; then
    echo "$label: exit status $got, want $want_status"
    status=1
  fi
  if [ "$(cat "$tmp/k.conf")" != "$(printf '%s' "$want_text")" ]; then
    echo "$label: the file holds:"
    cat "$tmp/k.conf"
    status=1
  fi
}

run_session "accepted at once" 0 "$good" "$good" --
run_session "unchanged: nothing written" 0 "$original" --
run_session "refused, edited again, accepted" 0 "$good" "$bad" "$good" -- e
run_session "refused, exit without saving" 1 "$original" "$bad" -- x
run_session "refused, saved anyway" 1 "$bad" "$bad" -- Q

# Without a terminal edit refuses to run, and writes nothing.
printf '%s' "$original" >"$tmp/k.conf"
out=$(EDITOR=true "$program" edit -f "$tmp/k.conf" </dev/null 2>&1)
rc=$?
if [ $rc -ne 2 ] || [[ $out != *"no terminal"* ]]; then
  echo "without a terminal: exit $rc: $out"
  status=1
fi
exit $status
