/*
 * Builds a unified diff in two stages. The texts are split into lines, the equal lines at both
 * ends are set aside, and Middle turns what remains into a script of kept, removed and added
 * lines. UnifiedDiff then walks that script once, groups nearby changes into hunks and keeps a
 * position in each text for the headers. The lines are views into the caller's texts, so nothing
 * is copied until the output is written.
 */
#include "cmd/kestrova-conf/unified_diff.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace kestrova_conf {

namespace {

// Each line keeps its line feed, so "a" and "a\n" compare as different and a missing final line
// feed shows up as a change.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t nl = text.find('\n', i);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(text.substr(i, end - i));
    i = end;
  }
  return lines;
}

// The values are the characters printed in front of each line.
enum class Op : char { kSame = ' ', kRemoved = '-', kAdded = '+' };

// The edit script of the middle parts a and b by their longest common
// subsequence, or the whole of a removed and b added when they are long.
void Middle(const std::vector<std::string_view>& a, std::size_t a0, std::size_t a1,
            const std::vector<std::string_view>& b, std::size_t b0, std::size_t b1, std::vector<Op>& ops) {
  std::size_t n = a1 - a0;
  std::size_t m = b1 - b0;
  // The table has (n + 1) * (m + 1) cells, so the limit bounds its memory, about 8 MB at most, and
  // keeps each length within 16 bits.
  constexpr std::size_t kMaxMatched = 2000;
  if (n > kMaxMatched || m > kMaxMatched || n == 0 || m == 0) {
    ops.insert(ops.end(), n, Op::kRemoved);
    ops.insert(ops.end(), m, Op::kAdded);
    return;
  }
  // lcs[i][j]: the common subsequence of a[i..] and b[j..].
  std::vector<std::vector<std::uint16_t>> lcs(n + 1, std::vector<std::uint16_t>(m + 1, 0));
  // Filled from the end, because each cell needs the ones below and to the right of it.
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      lcs[i][j] = a[a0 + i] == b[b0 + j] ? static_cast<std::uint16_t>(lcs[i + 1][j + 1] + 1)
                                         : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[a0 + i] == b[b0 + j]) {
      ops.push_back(Op::kSame);
      ++i;
      ++j;
    } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
      ops.push_back(Op::kRemoved);
      ++i;
    } else {
      ops.push_back(Op::kAdded);
      ++j;
    }
  }
}

std::string Range(std::size_t start, std::size_t count) {
  // diff -u: a range of one line is its number alone; an empty one names the line before it.
  if (count == 1) return std::to_string(start + 1);
  // `start` counts from 0: Range(4, 3) is "5,3", and Range(0, 0) is "0,0" for an empty text.
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

}  // namespace

std::string UnifiedDiff(std::string_view old_name, std::string_view old_text, std::string_view new_name,
                        std::string_view new_text) {
  if (old_text == new_text) return {};
  std::vector<std::string_view> a = Lines(old_text);
  std::vector<std::string_view> b = Lines(new_text);
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  // The bounds leave out the prefix so that no line is counted twice: from "x\n" to "x\nx\n" the
  // prefix is 1, the suffix 0, and one line is added.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  std::vector<Op> ops(prefix, Op::kSame);
  Middle(a, prefix, a.size() - suffix, b, prefix, b.size() - suffix, ops);
  ops.insert(ops.end(), suffix, Op::kSame);

  constexpr std::size_t kContext = 3;
  std::string out = "--- " + std::string(old_name) + "\n+++ " + std::string(new_name) + "\n";
  std::size_t k = 0;
  // Line numbers in a and b of ops[k].
  std::size_t ai = 0;
  std::size_t bi = 0;
  auto advance = [&](std::size_t to) {
    for (; k < to; ++k) {
      if (ops[k] != Op::kAdded) ++ai;
      if (ops[k] != Op::kRemoved) ++bi;
    }
  };
  while (true) {
    std::size_t first = k;
    while (first < ops.size() && ops[first] == Op::kSame) ++first;
    if (first == ops.size()) break;
    std::size_t start = first > kContext ? first - kContext : 0;
    // Leading context must not reach back into lines the previous hunk has printed.
    start = std::max(start, k);
    // The hunk ends where kContext * 2 unchanged lines follow a change.
    std::size_t end = first;
    while (end < ops.size()) {
      std::size_t same = end;
      while (same < ops.size() && ops[same] == Op::kSame) ++same;
      // Six unchanged lines between two changes keep them in one hunk, as the context of both
      // would touch; seven split it.
      if (same == ops.size() || same - end > 2 * kContext) {
        end = std::min(ops.size(), end + kContext);
        break;
      }
      end = same;
      while (end < ops.size() && ops[end] != Op::kSame) ++end;
    }
    // Moves both positions to the hunk's first line before the header uses them.
    advance(start);
    std::size_t a_count = 0;
    std::size_t b_count = 0;
    for (std::size_t q = start; q < end; ++q) {
      if (ops[q] != Op::kAdded) ++a_count;
      if (ops[q] != Op::kRemoved) ++b_count;
    }
    out += "@@ -" + Range(ai, a_count) + " +" + Range(bi, b_count) + " @@\n";
    for (std::size_t q = start; q < end; ++q) {
      std::string_view line = ops[q] == Op::kAdded ? b[bi] : a[ai];
      out += static_cast<char>(ops[q]);
      out += line;
      if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
      if (ops[q] != Op::kAdded) ++ai;
      if (ops[q] != Op::kRemoved) ++bi;
    }
    k = end;
  }
  return out;
}

}  // namespace kestrova_conf
