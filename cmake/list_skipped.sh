#!/bin/sh
# Run by ctest after the tests (CTEST_CUSTOM_POST_TEST, see CMakeLists.txt):
# lists the tests of the run that were skipped, each with the reason it gave,
# from ctest's log of the run (in Testing/Temporary). A GoogleTest
# case is skipped when its output has "[  SKIPPED ]" (the reason is the text
# after GTEST_SKIP()'s "file:line: Skipped" line); a script test when it
# prints a line "skipped: REASON" (its SKIP_REGULAR_EXPRESSION). Then, as
# the run's last line, "N passed, N failed, N skipped" (every test that did
# not pass and was not skipped counts as failed). Always exits 0: the
# listing never changes the run's result.
# Usage: list_skipped.sh BUILD_DIR
# ctest writes the log of the running run as LastTest.log.tmp and renames it
# only after this script, so that one is read where it is the newer.
log=$1/Testing/Temporary/LastTest.log
if [ -f "$log.tmp" ] && { [ ! -f "$log" ] || ! [ "$log" -nt "$log.tmp" ]; }; then
  log=$log.tmp
fi
[ -f "$log" ] || exit 0
awk '
  function flush() {
    if (name != "") {
      total++
      if (skipped) {
        if (!count++) print "\nSkipped tests and their reasons:"
        print "  " name ": " (reason != "" ? reason : "(no reason given)")
      } else if (passed) {
        passes++
      }
    }
    name = ""; skipped = 0; passed = 0; reason = ""; inout = 0; inreason = 0
  }
  /^[0-9]+\/[0-9]+ Testing: / { flush(); sub(/^[0-9]+\/[0-9]+ Testing: /, ""); name = $0; next }
  name != "" && !inout && /^Test Pass(ed\.$| Reason:)/ { passed = 1; next }
  name != "" && /^Output:$/ { inout = 1; next }
  inout && /^<end of output>$/ { inout = 0; next }
  inout {
    if ($0 ~ /^\[  SKIPPED \]/) { skipped = 1; inreason = 0; next }
    if ($0 ~ /: Skipped$/ && !skipped) { inreason = 1; next }
    if (inreason) { reason = reason (reason != "" ? " " : "") $0; next }
    if ($0 ~ /^skipped: /) { skipped = 1; r = $0; sub(/^skipped: /, "", r); reason = r }
  }
  END {
    flush()
    if (total) printf "%s%d passed, %d failed, %d skipped\n", (count ? "" : "\n"), passes, total - passes - count, count
  }
' "$log"
exit 0
