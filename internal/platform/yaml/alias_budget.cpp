/*
 * Counts in one pass over the nodes how large a document becomes when each alias is replaced by
 * its target, then subtracts its size as written. A stack holds the open collections, and a
 * collection's size flows into its parent when it closes. Sizes of alias targets are kept as they
 * complete, so that a later alias adds its target's whole size without walking it again.
 */
#include "internal/platform/yaml/alias_budget.hpp"

#include <algorithm>
#include <vector>

namespace platform::yaml {

namespace {

// Aliases of aliases multiply sizes, and a sum that wrapped could fall back under the limits.
std::uint64_t Add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

struct Size {
  std::uint64_t nodes = 0;
  std::uint64_t bytes = 0;
  void operator+=(const Size& o) {
    nodes = Add(nodes, o.nodes);
    bytes = Add(bytes, o.bytes);
  }
};

}  // namespace

bool AliasBudget::ExpansionWithinLimits() const {
  const detail::Expansion e = detail::AliasExpansion(doc_);
  return e.nodes <= node_limit_ && e.bytes <= byte_limit_;
}

namespace detail {

Expansion AliasExpansion(const Document& doc) {
  if (!doc.has_anchors()) return {};
  std::vector<std::uint32_t> targets;
  for (std::uint32_t i = 0; i < doc.size(); ++i)
    if (doc.node(i).kind() == NodeKind::kAlias) targets.push_back(doc.node(i).alias_target());
  if (targets.empty()) return {};
  std::sort(targets.begin(), targets.end());
  // Without duplicates, a target's index here is also its slot in `expanded`.
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  // Expanded size of each alias target, zero while it is not complete.
  std::vector<Size> expanded(targets.size());
  auto finish = [&](std::uint32_t node, const Size& size) {
    auto it = std::lower_bound(targets.begin(), targets.end(), node);
    if (it != targets.end() && *it == node) expanded[std::size_t(it - targets.begin())] = size;
  };
  struct Open {
    std::uint32_t node, end;
    Size size;
  };
  std::vector<Open> open;
  Size total;
  Size own;  // the document as written
  auto close_until = [&](std::uint32_t i) {
    // Nested collections can end at the same node, so several may close here, innermost first.
    while (!open.empty() && i >= open.back().end) {
      Open done = open.back();
      open.pop_back();
      finish(done.node, done.size);
      if (open.empty())
        total += done.size;
      else
        open.back().size += done.size;
    }
  };
  for (std::uint32_t i = 0; i < doc.size(); ++i) {
    close_until(i);
    const Node& n = doc.node(i);
    if (n.is_collection()) {
      open.push_back({i, n.end(), Size{1, 0}});
      ++own.nodes;
      continue;
    }
    Size size{1, 0};
    if (n.kind() == NodeKind::kAlias) {
      auto it = std::lower_bound(targets.begin(), targets.end(), n.alias_target());
      const Size& target = expanded[std::size_t(it - targets.begin())];
      // In "a: &x [1, 2]" and "b: *x" the alias counts 3 nodes against 1 written, which adds 2.
      if (target.nodes != 0) size = target;
    } else {
      size.bytes = n.text_length();
      finish(i, size);
    }
    own += Size{1, n.kind() == NodeKind::kAlias ? 0 : n.text_length()};
    if (open.empty())
      total += size;
    else
      open.back().size += size;
  }
  close_until(doc.size());
  return {total.nodes > own.nodes ? total.nodes - own.nodes : 0,
          total.bytes > own.bytes ? total.bytes - own.bytes : 0};
}

}  // namespace detail

}  // namespace platform::yaml
