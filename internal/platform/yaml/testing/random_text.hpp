// Test support, shared by the writer's tests against libyaml's emitter and
// the written-text tests of the configuration: random texts drawn from the
// characters where the writer's forms change (indicators, quotes, escapes,
// blanks, breaks, characters beyond ASCII, bytes that are not UTF-8), long
// texts that break at width 80, and texts of several lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace platform::yaml::test_support {

// Single pieces at the edges of the writer's forms.
inline const std::vector<std::string>& TextPieces() {
  static const std::vector<std::string> pieces = {
      "a",  "b",    "word", "longerword", "0",    "1",    "1.5",  "yes",  "null", "~",    "<<",
      " ",  " ",    " ",    "  ",         "\n",   "\n",   "\t",   ":",    ": ",   "#",    " #",
      "-",  "- ",   "?",    "'",          "\"",   "\\",   ",",    "[",    "]",    "{",    "}",
      "!",  "&",    "*",    "|",          ">",    "%",    "@",    "`",    ".",    "---",  "...",
      "\r", "\r\n", "\x01", "\x7f",       "\x1b", std::string("\0", 1),
      // Characters beyond ASCII: printable ones, the separators and the
      // next-line character, the byte-order mark, non-characters, and the
      // edges of the planes.
      "\xc3\xa9", "\xc2\xa0", "\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9", "\xef\xbb\xbf", "\xef\xbf\xbe",
      "\xef\xbf\xbd", "\xed\x9f\xbf", "\xee\x80\x80", "\xef\xbf\xbc", "\xe6\x97\xa5", "\xf0\x9f\x98\x80",
      "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf",
      // Bytes that are not UTF-8.
      "\xff", "\xc3"};
  return pieces;
}

// Texts that resolve to something other than a text when plain.
inline const std::vector<std::string>& ResolvingTexts() {
  static const std::vector<std::string> texts = {
      "",      "~",     "null",  "Null", "NULL",       "y",
      "n",     "yes",   "No",    "on",   "OFF",        "true",
      "False", "0",     "-1",    "+12",  "0x1F",       "0o17",
      "017",   "0b101", "1_000", "1.5",  "-.5",        "1e3",
      ".inf",  "-.Inf", ".NaN",  "1:30", "2001-12-14", "2001-12-14 21:59:43.10 -5",
      "<<",    "=",     "1,000", "0.",   "+.5e-3"};
  return texts;
}

// Texts of the kind a configuration holds, some needing quotes.
inline const std::vector<std::string>& OrdinaryTexts() {
  static const std::vector<std::string> texts = {"/var/lib/kestrova",
                                                 "10.0.0.5",
                                                 "fe80::1/64",
                                                 "rw,sync,no_subtree_check",
                                                 "nfs-server",
                                                 "two words",
                                                 "a#b",
                                                 "it's",
                                                 "-x",
                                                 "caf\xc3\xa9",
                                                 "Controller: rack 7",
                                                 "[x]",
                                                 "x [y] {z}",
                                                 "trailing ",
                                                 " leading",
                                                 "k: v",
                                                 "\xf0\x9f\x98\x80 emoji",
                                                 "ctl01.cluster.lan",
                                                 "?q",
                                                 ":c"};
  return texts;
}

class RandomText {
 public:
  explicit RandomText(std::uint64_t seed) : rng_(seed) {}

  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Below(100) < percent; }
  std::int64_t Between(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
  }
  const std::string& Pick(const std::vector<std::string>& list) {
    return list[std::size_t(Below(int(list.size())))];
  }

  // Up to `most` pieces of TextPieces().
  std::string Pieces(int most) {
    std::string s;
    for (int k = Below(most + 1); k > 0; --k) s += Pick(TextPieces());
    return s;
  }

  // Words, long enough to pass the line width, with an opening that decides
  // between plain, single and double quotes. Between the words stand single
  // blanks, sometimes two; `rough` adds words of blanks, tabs, breaks and
  // quotes, and leaves some words without a blank after them.
  std::string Long(bool rough) {
    // The first nine words keep a text plain; the others do not.
    static const std::vector<std::string> kWords = {
        "w",  "word", "a-b", "x:y",  "\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "it's", "q\"q", "\\", "#", "-",
        "\xf0\x9f\x98\x80", " ", "  ", "\t", "\n", "'", "\""};
    const int words = rough ? int(kWords.size()) : Chance(60) ? 9 : 12;
    const bool doubled = Chance(30);
    const bool joined = rough && Chance(30);
    std::string s;
    for (int k = 20 + Below(140); k > 0; --k) {
      const std::string& w = kWords[std::size_t(Below(words))];
      s += w;
      if (joined && w.size() == 1) continue;
      s += doubled && Chance(8) ? "  " : " ";
    }
    if (Chance(50)) s.pop_back();
    switch (Below(5)) {
      case 0:
        return "#" + s;  // single quotes
      case 1:
        return "\x01" + s;  // double quotes
      case 2:
        return " " + s;
      default:
        return s;
    }
  }

  // Several lines, some indented or empty, with 0 to 3 breaks at the end.
  std::string Lines() {
    std::string s = Chance(20) ? "\n" : "";
    for (int k = 1 + Below(4); k > 0; --k) {
      if (Chance(25)) s += std::string(std::size_t(1 + Below(3)), ' ');
      s += Chance(15) ? "" : Pick(OrdinaryTexts());
      if (Chance(10)) s += Chance(50) ? "\xe2\x80\xa8" : "\xe2\x80\xa9";
      if (Chance(10)) s += Pick(TextPieces());
      if (k > 1) s += "\n";
    }
    s += std::string(std::size_t(Below(4)), '\n');
    return s;
  }

  // Any of the above, or a resolving or ordinary text.
  std::string Text() {
    switch (Below(8)) {
      case 0:
      case 1:
        return Pieces(12);
      case 2:
        return Long(Chance(20));
      case 3:
        return Lines();
      case 4:
        return Pick(ResolvingTexts());
      case 5:
        return Pick(OrdinaryTexts());
      case 6: {
        // Bytes that are not UTF-8 among ordinary ones: written as !!binary.
        std::string s = Pieces(4);
        s.insert(std::size_t(Below(int(s.size()) + 1)), Chance(50) ? "\xff" : "\xc3");
        return s;
      }
      default:
        return Chance(30) ? std::string() : Pick(OrdinaryTexts()) + Pieces(3);
    }
  }

 private:
  std::mt19937_64 rng_;
};

}  // namespace platform::yaml::test_support
