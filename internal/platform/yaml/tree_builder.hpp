// Fills a Document node by node, in document order; shared by the reader's
// two front ends (the libyaml event loop and the fast reader of the
// writer's block form), so both produce the same tree for the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/reader.hpp"

namespace platform::yaml {

// Where a node begins: the parser's offset into the text (bytes, or
// characters outside ASCII) and the line counted from 0.
struct Mark {
  std::size_t index = 0;
  std::size_t line = 0;
};

class TreeBuilder {
 public:
  TreeBuilder(Document& doc, std::string_view text) : doc_(doc) { doc_.source_ = text; }

  // Each returns false with err() set when the text must be refused. Anchor
  // and tag are null when the node has none.
  bool Scalar(std::string_view value, Mark mark, bool plain, const char* anchor, const char* tag);
  bool Start(NodeKind kind, Mark mark, const char* anchor, const char* tag);
  void End();
  bool Alias(const char* anchor, Mark mark);

  [[nodiscard]] const Error& err() const { return err_; }

 private:
  struct Open {
    std::uint32_t node;
    std::uint32_t children;
  };
  struct Anchor {
    std::uint32_t node;
    std::uint32_t name;
  };

  static void Flag(Node& n, std::uint32_t flag) { n.bits |= flag << (Node::kLineBits + 2); }
  Node& At(std::uint32_t i) { return doc_.chunks_[i >> Document::kChunkBits][i & Document::kChunkMask]; }
  bool Add(NodeKind kind, Mark mark, const char* anchor, const char* tag, std::uint32_t& i);
  std::uint32_t Pool(std::string_view value);

  Document& doc_;
  std::vector<Open> open_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::unordered_map<std::string, std::uint32_t> tag_ids_;
  Error err_;
};

}  // namespace platform::yaml
