#!/bin/sh
# Checks every ELF file under the given directories for run paths that let the
# loader search somewhere other than a fixed absolute directory: an empty
# element (which the loader reads as the working directory) or a relative
# entry (resolved against the working directory, or against the file's own
# directory for $ORIGIN). Prints each offending file with its run path and
# exits 1 if there is one; exits 1 too if no ELF file was found at all.
# Usage: check_run_paths.sh DIR...
set -u

if ! command -v readelf >/dev/null 2>&1; then
  echo "readelf not found: install the Debian package binutils" >&2
  exit 1
fi

tmp=$(mktemp) || exit 1
trap 'rm -f "$tmp"' EXIT

elf_magic=$(printf '\177ELF')
count=0
status=0
for dir in "$@"; do
  find "$dir" -type f >"$tmp" || exit 1
  while IFS= read -r file; do
    [ "$(head -c 4 "$file" 2>/dev/null)" = "$elf_magic" ] || continue
    count=$((count + 1))
    readelf -d "$file" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\1 \2/p' |
      while read -r kind value; do
        # Split on ':' keeping empty elements: "a::b" and "a:" have one.
        rest=$value:
        while [ -n "$rest" ]; do
          entry=${rest%%:*}
          rest=${rest#*:}
          case "$entry" in
            /*) ;;
            '') echo "$file: $kind '$value' has an empty element"; exit 1 ;;
            *) echo "$file: $kind '$value' has the relative entry '$entry'"; exit 1 ;;
          esac
        done
      done || status=1
  done <"$tmp"
done

if [ "$count" -eq 0 ]; then
  echo "no ELF file found under: $*"
  exit 1
fi
echo "$count ELF files checked"
exit "$status"
