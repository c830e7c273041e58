#!/bin/sh
# Runs scripts/install-deps.sh with stand-ins first on a PATH that holds
# nothing else of the system's commands: `id` reports the user id of each
# case, `dpkg-query` reports every package missing, `sudo` may or may not be
# used (or is absent), and `apt-get` only records how it was called. Nothing
# is installed and no system file is read or written.
# Usage: install_deps_test.sh path/to/install-deps.sh
set -u
script=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
status=0

# The system commands the script needs besides the stand-ins.
mkdir "$tmp/sys"
for tool in sh grep cat; do
  ln -s "$(command -v "$tool")" "$tmp/sys/$tool" || exit 1
done

# case UID SUDO EXPECT: SUDO is "none" (no sudo on PATH), "denied" (sudo -n
# true fails) or "allowed"; EXPECT is "install" (apt-get runs, through sudo
# unless root) or "refuse" (exit 1, the apt-get line printed, nothing run).
run_case() {
  uid=$1 sudo_mode=$2 expect=$3
  name="uid $uid, sudo $sudo_mode"
  bin=$tmp/bin-$uid-$sudo_mode
  log=$tmp/log-$uid-$sudo_mode
  mkdir "$bin"
  : >"$log"
  printf '#!/bin/sh\necho %s\n' "$uid" >"$bin/id"
  printf '#!/bin/sh\necho "unknown ok not-installed"\n' >"$bin/dpkg-query"
  printf '#!/bin/sh\necho "apt-get $*" >>"%s"\n' "$log" >"$bin/apt-get"
  case $sudo_mode in
    denied)
      printf '#!/bin/sh\necho "sudo $*" >>"%s"\n[ "$*" = "-n true" ] && { echo "sudo: a password is required" >&2; exit 1; }\nexit 1\n' \
        "$log" >"$bin/sudo" ;;
    allowed)
      # Runs the command as given, after env's assignment, as sudo would.
      printf '#!/bin/sh\necho "sudo $*" >>"%s"\n[ "$*" = "-n true" ] && exit 0\n[ "$1" = env ] && shift && export "$1" && shift\nexec "$@"\n' \
        "$log" >"$bin/sudo" ;;
  esac
  chmod +x "$bin"/*
  PATH=$bin:$tmp/sys sh "$script" build >"$tmp/out" 2>"$tmp/err"
  rc=$?
  fail() { echo "$name: $*"; echo "--- stderr:"; cat "$tmp/err"; echo "--- calls:"; cat "$log"; status=1; }
  case $expect in
    install)
      if [ "$rc" -ne 0 ]; then fail "exit status $rc, expected 0"; return; fi
      grep -q '^installing: g++ cmake make pkg-config libyaml-dev nlohmann-json3-dev$' "$tmp/err" ||
        fail "no 'installing:' line naming every missing package"
      grep -q '^apt-get install -y -qq --no-install-recommends g++ cmake make pkg-config libyaml-dev nlohmann-json3-dev$' "$log" ||
        fail "apt-get install was not run with the missing packages"
      if [ "$uid" -eq 0 ]; then
        ! grep -q '^sudo' "$log" || fail "root ran sudo"
      else
        grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get install' "$log" ||
          fail "apt-get install did not run through sudo"
      fi
      ;;
    refuse)
      if [ "$rc" -ne 1 ]; then fail "exit status $rc, expected 1"; return; fi
      ! grep -q '^installing' "$tmp/err" || fail "said it was installing"
      ! grep -q '^apt-get' "$log" || fail "ran apt-get"
      ! grep -q 'a password is required' "$tmp/err" || fail "let sudo's own refusal through"
      grep -qx '  apt-get update && apt-get install --no-install-recommends g++ cmake make pkg-config libyaml-dev nlohmann-json3-dev' "$tmp/err" ||
        fail "did not print the apt-get line to run as root"
      if [ "$sudo_mode" = denied ]; then
        [ "$(cat "$log")" = "sudo -n true" ] || fail "ran sudo for more than 'sudo -n true'"
      fi
      ;;
  esac
}

run_case 0 none install
run_case 1000 allowed install
run_case 1000 denied refuse
run_case 1000 none refuse

# Nothing to install: no sudo, no apt-get, no message.
bin=$tmp/bin-installed
mkdir "$bin"
printf '#!/bin/sh\necho "install ok installed"\n' >"$bin/dpkg-query"
printf '#!/bin/sh\necho 1000\n' >"$bin/id"
printf '#!/bin/sh\necho called >"%s/installed-called"\nexit 1\n' "$tmp" >"$bin/apt-get"
cp "$bin/apt-get" "$bin/sudo"
chmod +x "$bin"/*
if ! PATH=$bin:$tmp/sys sh "$script" test >"$tmp/out" 2>"$tmp/err" || [ -s "$tmp/err" ] || [ -e "$tmp/installed-called" ]; then
  echo "with every package installed: not a silent exit 0"
  cat "$tmp/err"
  status=1
fi

# An unknown mode is refused before anything is looked up.
if PATH=$tmp/sys sh "$script" everything 2>"$tmp/err"; [ $? -ne 2 ] || ! grep -q usage "$tmp/err"; then
  echo "an unknown mode was not refused with a usage line"
  status=1
fi
exit $status
