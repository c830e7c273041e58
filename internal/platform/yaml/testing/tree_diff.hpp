// The one comparison of two node trees, for the tests and the fuzz target
// that hold the reader's two front ends together: the first node in which
// two Documents differ, written out as each has it, so that a difference
// reads as two lines of text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "internal/platform/yaml/document.hpp"

namespace platform::yaml {

// Node i of `d` on one line: kind, line, plain flag and tag; then a
// scalar's text, a collection's end and number of children, or an alias's
// target and anchor name.
inline std::string DescribeNode(const Document& d, std::uint32_t i) {
  const Node& n = d.node(i);
  std::string out = std::to_string(i) + " kind=" + std::to_string(int(n.kind())) +
                    " line=" + std::to_string(d.Line(i)) + " plain=" + std::to_string(n.is(Node::kPlain)) +
                    " tag='" + std::string(d.Tag(i)) + "'";
  switch (n.kind()) {
    case NodeKind::kScalar:
      return out + " value='" + std::string(d.Value(i)) + "'";
    case NodeKind::kAlias:
      return out + " target=" + std::to_string(n.alias_target()) + " anchor='" + std::string(d.AliasName(i)) +
             "'";
    default:
      return out + " end=" + std::to_string(n.end()) + " children=" + std::to_string(n.children());
  }
}

// "" when `a` and `b` hold the same tree: the same number of nodes, and
// every node the same in everything DescribeNode() shows. Otherwise the
// first node that differs as each document has it, or the node counts.
inline std::string TreeDifference(const Document& a, const Document& b) {
  for (std::uint32_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const Node& x = a.node(i);
    const Node& y = b.node(i);
    bool same = x.kind() == y.kind() && x.is(Node::kPlain) == y.is(Node::kPlain) && a.Line(i) == b.Line(i) &&
                a.Tag(i) == b.Tag(i);
    if (same) {
      switch (x.kind()) {
        case NodeKind::kScalar:
          same = a.Value(i) == b.Value(i);
          break;
        case NodeKind::kAlias:
          same = x.alias_target() == y.alias_target() && a.AliasName(i) == b.AliasName(i);
          break;
        default:
          same = x.end() == y.end() && x.children() == y.children();
          break;
      }
    }
    if (!same) return "node " + DescribeNode(a, i) + "\n  against " + DescribeNode(b, i);
  }
  if (a.size() != b.size())
    return "the trees have " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " nodes";
  return {};
}

}  // namespace platform::yaml
