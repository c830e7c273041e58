# Sourced by the page checks: example_block PAGE NAME prints the lines of PAGE
# between the comment lines '.\" NAME-begin' and '.\" NAME-end' with the
# escape \- turned back into "-", the only escape these examples use. It
# fails, with a message on standard error, when the block is missing or uses
# any other escape, which the comparison could not undo.
example_block() {
  block=$(sed -n "/^\\.\\\\\" $2-begin\$/,/^\\.\\\\\" $2-end\$/p" "$1" | sed '1d;$d')
  if [ -z "$block" ]; then
    echo "$1: no example between the $2 markers" >&2
    return 1
  fi
  if printf '%s\n' "$block" | sed 's/\\-//g' | grep -q '\\'; then
    echo "$1: the $2 example uses escapes other than \\-:" >&2
    printf '%s\n' "$block" >&2
    return 1
  fi
  printf '%s\n' "$block" | sed 's/\\-/-/g'
}
