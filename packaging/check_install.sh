#!/bin/sh
# Installs the build tree into a temporary prefix with `cmake --install` and
# checks the layout (the program under bin, the manual pages under share/man,
# identical to their sources) and that the installed program runs.
# Usage: check_install.sh CMAKE BUILD_DIR DOCS_DIR
set -u

cmake=$1
build=$2
docs=$3

. "$(dirname "$0")/common.sh"

tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT

if ! "$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1; then
  echo "cmake --install failed:"
  cat "$tmp/install.log"
  exit 1
fi

status=0
if [ ! -f "$tmp/prefix/bin/print_mnts" ] || [ ! -x "$tmp/prefix/bin/print_mnts" ]; then
  echo "bin/print_mnts is missing or not executable"
  status=1
fi
for page in man1/print_mnts.1 man5/kestrova.conf.5; do
  installed=$tmp/prefix/share/man/$page
  if [ ! -f "$installed" ]; then
    echo "share/man/$page is missing"
    status=1
  elif ! cmp -s "$installed" "$docs/$(basename "$page")"; then
    echo "share/man/$page differs from its source"
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "installed files:"
  (cd "$tmp/prefix" && find . -type f | sort)
  exit 1
fi

check_parser_module "$tmp/prefix" "$tmp/prefix/bin/print_mnts" "$build" || exit 1
run_installed "$tmp/prefix/bin/print_mnts" "$tmp/work" || exit 1

# Without its parser module the program still reads the block form, and a
# configuration that needs the full parser becomes one error line; the mount
# list is printed and the status stays 0 either way.
find "$tmp/prefix" -name ks-yaml-parser.so -delete
bin=$tmp/prefix/bin/print_mnts
work=$tmp/work
run_with "$bin" "$work" 'ipaddr: 127.0.0.1\nnetmask: 255.0.0.0\n' || { echo "exit status $? without the module"; exit 1; }
if ! cmp -s "$work/expected" "$work/stdout" || [ -s "$work/stderr" ]; then
  echo "without the parser module, the block form was not read as before:"
  cat "$work/stdout" "$work/stderr"
  exit 1
fi
run_with "$bin" "$work" "ipaddr: '127.0.0.1'\n" || { echo "exit status $? without the module"; exit 1; }
expected_error="ERROR  : Could not read Kestrova configuration file: yaml: cannot load the YAML parser: \
ks-yaml-parser.so: cannot open shared object file: No such file or directory"
if [ "$(cat "$work/stderr")" != "$expected_error" ] || ! tail -c 213 "$work/stdout" | cmp -s - "$work/expected"; then
  echo "without the parser module, a quoted configuration did not give the one error line:"
  cat "$work/stdout" "$work/stderr"
  exit 1
fi
