#!/bin/sh
# Renders each manual page with groff and with man-db's man and fails on any
# warning or error either of them reports, and on a title line that does not
# carry the version of this build.
# Usage: check_man_pages.sh VERSION PAGE...
set -u

version=$1
shift

for tool in groff man; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool not found: install the Debian packages groff-base and man-db" >&2
    exit 1
  fi
done

# man-db runs groff in a seccomp sandbox, which some containers refuse.
MAN_DISABLE_SECCOMP=1
export MAN_DISABLE_SECCOMP

status=0
for page in "$@"; do
  if ! messages=$(groff -man -Tutf8 -ww -z "$page" 2>&1); then
    printf '%s: groff failed:\n%s\n' "$page" "$messages"
    status=1
  elif [ -n "$messages" ]; then
    printf '%s: groff warnings:\n%s\n' "$page" "$messages"
    status=1
  fi

  # man-db adds its own preprocessing and reports its own problems on
  # standard error; the rendered text must also hold the NAME section.
  if ! rendered=$(MANWIDTH=80 man --warnings -E UTF-8 -P cat -l "$page" 2>&1 >/dev/null); then
    printf '%s: man failed:\n%s\n' "$page" "$rendered"
    status=1
  elif [ -n "$rendered" ]; then
    printf '%s: man warnings:\n%s\n' "$page" "$rendered"
    status=1
  elif ! MANWIDTH=80 man -E UTF-8 -P cat -l "$page" 2>/dev/null | grep -q '^NAME$'; then
    printf '%s: man rendered no NAME section\n' "$page"
    status=1
  fi

  title=$(grep -m 1 '^\.TH ' "$page")
  case $title in
    *"\"print_mnts $version\""*) ;;
    *)
      printf '%s: title line does not name print_mnts %s: %s\n' "$page" "$version" "$title"
      status=1
      ;;
  esac
done
exit $status
