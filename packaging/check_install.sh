#!/bin/sh
# Installs the build tree into a temporary prefix with `cmake --install` and
# checks the layout (the program under bin, the manual pages compressed under
# share/man, identical to their sources) and that the installed program runs.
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
for program in print_mnts kestrova-conf; do
  if [ ! -f "$tmp/prefix/bin/$program" ] || [ ! -x "$tmp/prefix/bin/$program" ]; then
    echo "bin/$program is missing or not executable"
    status=1
  fi
done
if [ ! -f "$tmp/prefix/share/kestrova/kestrova.conf.schema.json" ]; then
  echo "share/kestrova/kestrova.conf.schema.json is missing"
  status=1
fi
if [ ! -f "$tmp/prefix/share/bash-completion/completions/kestrova-conf" ]; then
  echo "share/bash-completion/completions/kestrova-conf is missing"
  status=1
fi
for page in man1/print_mnts.1 man1/kestrova-conf.1 man5/kestrova.conf.5; do
  installed=$tmp/prefix/share/man/$page.gz
  if [ ! -f "$installed" ]; then
    echo "share/man/$page.gz is missing"
    status=1
  elif ! gzip -dc "$installed" | cmp -s - "$docs/$(basename "$page")"; then
    echo "share/man/$page.gz differs from its source"
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  echo "installed files:"
  (cd "$tmp/prefix" && find . -type f | sort)
  exit 1
fi

sh "$(dirname "$0")/check_run_paths.sh" "$tmp/prefix" >"$tmp/run_paths.log" || { cat "$tmp/run_paths.log"; exit 1; }
run_installed "$tmp/prefix/bin/print_mnts" "$tmp/work" || exit 1
run_installed_conf "$tmp/prefix/bin/kestrova-conf" "$tmp/conf" "$tmp/prefix/share/kestrova/kestrova.conf.schema.json" || exit 1
