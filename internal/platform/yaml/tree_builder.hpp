// Fills a Document node by node, in document order; shared by the reader's
// two front ends (the libyaml event loop and the fast reader of the
// writer's block form), so both produce the same tree for the same text.
// It keeps what only building needs: the open collections, the depth bound
// and the anchors and tags seen so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/document.hpp"
#include "internal/platform/yaml/read_result.hpp"

namespace platform::yaml {

// Where a node begins: the parser's offset into the text (bytes, or
// characters outside ASCII) and the line counted from 0.
struct Mark {
  std::size_t index = 0;
  std::size_t line = 0;
};

class TreeBuilder {
 public:
  TreeBuilder(Document& doc, std::string_view text) : doc_(doc), source_(text) {
    doc_.SetSource(text);
    open_.reserve(16);
  }

  // Each returns false with err() set when the text must be refused. Anchor
  // and tag are null when the node has none.
  bool Scalar(std::string_view value, Mark mark, bool plain, const char* anchor, const char* tag);
  // A scalar without anchor or tag whose text is the source's bytes
  // [offset, offset + length) as they stand, for a caller that knows it.
  // Inline, as the fast front end adds most of its nodes through it.
  bool Slice(std::size_t offset, std::size_t length, Mark mark, bool plain) {
    if (!doc_.TryAppendSlice(std::uint32_t(offset), std::uint32_t(length), mark.line + 1, plain))
      return SliceAt(offset, length, mark, plain);
    if (!open_.empty()) ++open_.back().children;
    return true;
  }
  bool Start(NodeKind kind, Mark mark, const char* anchor, const char* tag);
  // Start() for a collection without anchor or tag; inline like Slice().
  bool Begin(NodeKind kind, Mark mark) {
    const std::uint32_t i = doc_.size();
    if (open_.size() >= kMaxDepth || !doc_.TryAppendCollection(kind, mark.line + 1))
      return Start(kind, mark, nullptr, nullptr);
    if (!open_.empty()) ++open_.back().children;
    open_.push_back({i, 0});
    return true;
  }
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

  bool Add(NodeKind kind, Mark mark, const char* anchor, const char* tag, std::uint32_t& i);
  bool SliceAt(std::size_t offset, std::size_t length, Mark mark, bool plain);

  Document& doc_;
  std::string_view source_;
  std::vector<Open> open_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::unordered_map<std::string, std::uint32_t> tag_ids_;
  Error err_;
};

}  // namespace platform::yaml
