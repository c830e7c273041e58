# Helpers shared by the install and package checks; sourced, not run.

# Writes the 213 bytes of the mount list that print_mnts prints last.
expected_mount_list() {
  printf '%s\n' \
    'Mount Points:' \
    '- Dest: /etc/resolv.conf' \
    '  Source: /etc/resolv.conf' \
    '- Dest: etc/zypp/credentials.d/SCCcredentials' \
    '  Source: etc/zypp/credentials.d/SCCcredentials' \
    '- Dest: /etc/SUSEConnect' \
    '  Source: /etc/SUSEConnect' \
    ''
}

# run_with BIN DIR CONF: writes CONF (a printf format) to DIR/etc/kestrova.conf,
# runs BIN in DIR with its output in DIR/stdout and DIR/stderr and DIR/expected
# holding the mount list, and returns BIN's exit status.
run_with() {
  mkdir -p "$2/etc" || return 1
  expected_mount_list >"$2/expected"
  printf "$3" >"$2/etc/kestrova.conf"
  (cd "$2" && "$1" >stdout 2>stderr)
}

# run_installed BIN DIR: runs BIN in the fresh working directory DIR with a
# configuration that gives address and netmask (so the start-up has nothing
# to probe and nothing to log): once in the plain block form, once with quoted
# values, which libyaml's parser reads. Each run must exit 0 and
# print exactly the mount list. Prints what differs and returns 1 on a fault.
run_installed() {
  for conf in 'ipaddr: 127.0.0.1\nnetmask: 255.0.0.0\n' "ipaddr: '127.0.0.1'\nnetmask: \"255.0.0.0\"\n"; do
    run_with "$1" "$2" "$conf"
    rc=$?
    if [ "$rc" -ne 0 ]; then
      echo "$1 exited with status $rc; standard error:"
      cat "$2/stderr"
      return 1
    fi
    if ! cmp -s "$2/expected" "$2/stdout" || [ -s "$2/stderr" ]; then
      echo "$1 with the configuration '$conf' printed more or other than the mount list:"
      diff "$2/expected" "$2/stdout"
      cat "$2/stderr"
      return 1
    fi
  done
}

# run_installed_conf BIN DIR SCHEMA: runs the installed kestrova-conf in the fresh
# working directory DIR: `check` of a file with one unknown key must exit 0 with
# that warning, `check --strict` must exit 1, and `schema` must print exactly the
# installed SCHEMA file. Prints what differs and returns 1 on a fault.
run_installed_conf() {
  mkdir -p "$2" || return 1
  printf 'ipaddr: 127.0.0.1\nnetmask: 255.0.0.0\nipadr: 1\n' >"$2/kestrova.conf"
  (cd "$2" && "$1" check kestrova.conf >check.out 2>check.err)
  rc=$?
  if [ "$rc" -ne 0 ] || ! grep -q '^kestrova.conf:3:1: warning: .*\[unknown-key\]$' "$2/check.out"; then
    echo "$1 check exited with status $rc and printed:"
    cat "$2/check.out" "$2/check.err"
    return 1
  fi
  (cd "$2" && "$1" check --strict kestrova.conf >/dev/null 2>&1)
  rc=$?
  if [ "$rc" -ne 1 ]; then
    echo "$1 check --strict exited with status $rc, expected 1"
    return 1
  fi
  if ! "$1" schema | cmp -s - "$3"; then
    echo "$3 differs from what $1 schema prints"
    return 1
  fi
}
