// For tests that compare the reader's two front ends: every property of
// every node of a Document, one node a line, so that a difference between
// two trees reads as a difference between two texts.
#pragma once

#include <cstdint>
#include <string>

#include "internal/platform/yaml/reader.hpp"

namespace platform::yaml {

// Kind, line, plain flag and tag of each node; a scalar's text, a
// collection's end and number of children.
inline std::string DumpTree(const Document& d) {
  std::string out;
  for (std::uint32_t i = 0; i < d.size(); ++i) {
    const Node& n = d.node(i);
    out += std::to_string(i) + " kind=" + std::to_string(int(n.kind())) +
           " line=" + std::to_string(d.Line(i)) + " plain=" + std::to_string(n.is(Node::kPlain)) + " tag='" +
           std::string(d.Tag(i)) + "'";
    if (n.kind() == NodeKind::kScalar) {
      out += " value='" + std::string(d.Value(i)) + "'";
    } else {
      out += " end=" + std::to_string(n.end()) + " children=" + std::to_string(n.children());
    }
    out += "\n";
  }
  return out;
}

}  // namespace platform::yaml
