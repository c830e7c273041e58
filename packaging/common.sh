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

# run_installed BIN DIR: runs BIN in the fresh working directory DIR, which
# holds a configuration that gives address and netmask so that the start-up
# has nothing to probe, and checks exit status 0 and that standard output
# ends with the mount list. Prints what differs and returns 1 on a fault.
run_installed() {
  mkdir -p "$2/etc" || return 1
  printf 'ipaddr: 127.0.0.1\nnetmask: 255.0.0.0\n' >"$2/etc/kestrova.conf"
  (cd "$2" && "$1" >stdout 2>stderr)
  rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "$1 exited with status $rc; standard error:"
    cat "$2/stderr"
    return 1
  fi
  expected_mount_list >"$2/expected"
  tail -c 213 "$2/stdout" >"$2/actual"
  if ! cmp -s "$2/expected" "$2/actual"; then
    echo "$1 did not end its output with the mount list:"
    diff "$2/expected" "$2/actual"
    return 1
  fi
}
