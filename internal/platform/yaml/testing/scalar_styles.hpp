// Test data: texts and the style the writer's analysis gives each, by role,
// the one table of the quoting rules and their fallbacks. The analysis's
// tests check every row against ChooseStyle; the writer's tests check that
// each text value is written in its row's style.
#pragma once

#include <string_view>

#include "internal/platform/yaml/scalar_style.hpp"

namespace platform::yaml::testdata {

// One row pairs an input (`role` and `text`) with the outcome wanted for it. The rows fill the
// members by position, and `label` and `want` are both `const char*`, so swapping those two would
// still compile and silently spoil the table. Because `want` is a C string, comparing it with `==`
// would compare addresses; compare it as a `std::string_view` or `std::string`.
struct StyleCase {
  // Tells rows apart where `text` cannot be read in a message, as with the empty text, "\n" or
  // "\xff".
  const char* label;
  // Part of the input, since the same text can take a different style in another role: "yes" is
  // "double whole" as kText but "plain whole" as kKey, and the empty text is "double" as kText but
  // "single" as kKey.
  detail::ScalarRole role;
  // Views a string literal, which lives as long as the program, so a row owns nothing. The length
  // is taken up to the first zero byte; a text holding one would need a view built with an
  // explicit size.
  std::string_view text;
  // "plain", "single", "double" or "literal", then " whole" when the text is
  // written as it is; "binary" for a text that is not UTF-8.
  const char* want;
};

using detail::ScalarRole;

// Near pairs mark where a rule starts to apply: "-x" stays plain while "- x" is single, and "a#b"
// stays plain while "a #b" is single. With a line feed, "a\n b" is literal, but "a \nb", "a\nb "
// and "a\n\tb" fall back to double. A new row needs no count changed, as the array takes its size
// from the list. A hex escape runs on through any hex digits after it, so the next-line text is
// split before its "b"; joined, "\x85b" would be read as one escape.
inline constexpr StyleCase kStyleCases[] = {
    {"quiet word", ScalarRole::kText, "plain", "plain whole"},
    {"quiet path", ScalarRole::kText, "/etc/resolv.conf", "plain whole"},
    {"quiet text read as a bool", ScalarRole::kText, "yes", "double whole"},
    {"quiet text read as an int", ScalarRole::kText, "0x1F", "double whole"},
    {"base-60 number", ScalarRole::kText, "1:30", "double"},
    {"empty text", ScalarRole::kText, "", "double"},
    {"two words", ScalarRole::kText, "two words", "plain"},
    {"non-ASCII", ScalarRole::kText, "caf\xc3\xa9", "plain"},
    {"single quote inside", ScalarRole::kText, "it's", "plain"},
    {"leading blank", ScalarRole::kText, " lead", "single"},
    {"trailing blank", ScalarRole::kText, "trail ", "single"},
    {"document start", ScalarRole::kText, "---x", "single"},
    {"document end", ScalarRole::kText, "...x", "single"},
    {"dash then text", ScalarRole::kText, "-x", "plain"},
    {"dash then blank", ScalarRole::kText, "- x", "single"},
    {"dash alone", ScalarRole::kText, "-", "single"},
    {"question mark then blank", ScalarRole::kText, "? x", "single"},
    {"colon then blank", ScalarRole::kText, "a: b", "single"},
    {"colon at the end", ScalarRole::kText, "a:", "single"},
    {"colon inside", ScalarRole::kText, "a:b", "plain"},
    {"hash after a blank", ScalarRole::kText, "a #b", "single"},
    {"hash inside", ScalarRole::kText, "a#b", "plain"},
    {"hash first", ScalarRole::kText, "#x", "single"},
    {"ampersand first", ScalarRole::kText, "&x", "single"},
    {"bracket first", ScalarRole::kText, "[x", "single"},
    {"brace first", ScalarRole::kText, "{x", "single"},
    {"bar first", ScalarRole::kText, "|x", "single"},
    {"percent first", ScalarRole::kText, "%x", "single"},
    {"backquote first", ScalarRole::kText, "`x", "single"},
    {"single quote first", ScalarRole::kText, "'x", "single"},
    {"double quote first", ScalarRole::kText, "\"x", "single"},
    {"option list", ScalarRole::kText, "rw,sync,no_subtree_check", "plain whole"},
    {"dotted address", ScalarRole::kText, "10.0.0.1", "plain whole"},
    {"bang first", ScalarRole::kText, "!x", "single"},
    {"asterisk first", ScalarRole::kText, "*a", "single"},
    {"comma first", ScalarRole::kText, ",x", "single"},
    {"greater-than first", ScalarRole::kText, ">x", "single"},
    {"at first", ScalarRole::kText, "@x", "single"},
    {"closing bracket first", ScalarRole::kText, "]x", "single"},
    {"closing brace first", ScalarRole::kText, "}x", "single"},
    {"question mark alone", ScalarRole::kText, "?", "single"},
    {"colon then blank first", ScalarRole::kText, ": x", "single"},
    {"colon alone", ScalarRole::kText, ":", "single"},
    {"tab", ScalarRole::kText, "a\tb", "double"},
    {"byte-order mark", ScalarRole::kText, "\xef\xbb\xbfx", "double"},
    {"next line without a line feed", ScalarRole::kText,
     "a\xc2\x85"
     "b",
     "double"},
    {"line feed", ScalarRole::kText, "line\nbreak", "literal"},
    {"line feed alone", ScalarRole::kText, "\n", "literal"},
    {"blank after a line feed", ScalarRole::kText, "a\n b", "literal"},
    {"line feed and a trailing blank", ScalarRole::kText, "a\nb ", "double"},
    {"blank before a line feed", ScalarRole::kText, "a \nb", "double"},
    {"line feed and a tab", ScalarRole::kText, "a\n\tb", "double"},
    {"not UTF-8", ScalarRole::kText, "\xff", "binary"},
    {"quiet key", ScalarRole::kKey, "Dest", "plain whole"},
    {"key of words", ScalarRole::kKey, "Mount Points", "plain whole"},
    {"key that reads as a bool", ScalarRole::kKey, "yes", "plain whole"},
    {"key with a double blank", ScalarRole::kKey, "update  interval", "plain"},
    {"key with a trailing blank", ScalarRole::kKey, "key ", "single"},
    {"empty key", ScalarRole::kKey, "", "single"},
    {"key with a line feed", ScalarRole::kKey, "a\nb", "double"},
    {"number", ScalarRole::kWord, "123", "plain whole"},
    {"negative number", ScalarRole::kWord, "-5", "plain"},
    {"null", ScalarRole::kWord, "null", "plain whole"},
    {"Base64 form", ScalarRole::kWord, "+/8=", "plain"},
};

}  // namespace platform::yaml::testdata
