// Fills a Document node by node, in document order; shared by the reader's
// two front ends (the libyaml event loop and the fast reader of the
// writer's block form), so both produce the same tree for the same text.
// It keeps what only building needs: the open collections, the depth bound
// and the anchors and tags seen so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/platform/error.hpp"
#include "internal/platform/yaml/document.hpp"
#include "internal/platform/yaml/finding.hpp"
#include "internal/platform/yaml/line_index.hpp"
#include "internal/platform/yaml/read_result.hpp"

namespace platform::yaml {

// Where a node begins: the parser's offset into the text and the line
// counted from 0. The fast front end's offset is a byte offset; libyaml's
// counts characters, so its front end gives the builder the node's byte
// offsets beforehand (NextSpan) when positions are kept. Two words, so
// that a mark travels in registers.
struct Mark {
  std::size_t index = 0;
  std::size_t line = 0;
};

class TreeBuilder {
 public:
  // With options.positions, the document keeps each node's begin (and
  // with options.spans each scalar's end) and a line index, for a caller
  // that reports positions or edits the text.
  TreeBuilder(Document& doc, std::string_view text, ReadOptions options = {}) : doc_(doc), source_(text) {
    doc_.SetSource(text);
    open_.reserve(16);
    if (options.positions) {
      doc_.KeepPositions(options.spans);
      positions_ = true;
    }
  }

  // Each returns false with err() set when the text must be refused. Anchor
  // and tag are null when the node has none.
  bool Scalar(std::string_view value, Mark mark, bool plain, const char* anchor, const char* tag);
  // A scalar without anchor or tag whose text is the source's bytes
  // [offset, offset + length) as they stand, for a caller that knows it.
  // Inline, as the fast front end adds most of its nodes through it. A
  // front end whose marks hold byte offsets reads with kPositions exactly
  // when positions are kept, so that the node's begin (the mark's offset)
  // is recorded inline too.
  template <bool kPositions = false>
  bool Slice(std::size_t offset, std::size_t length, Mark mark, bool plain) {
    if (!doc_.TryAppendSlice<kPositions>(std::uint32_t(offset), std::uint32_t(length), mark.line + 1, plain,
                                         mark.index))
      return SliceAt(offset, length, mark, plain);
    if (!open_.empty()) ++open_.back().children;
    return true;
  }
  bool Start(NodeKind kind, Mark mark, const char* anchor, const char* tag);
  // Start() for a collection without anchor or tag; inline like Slice().
  template <bool kPositions = false>
  bool Begin(NodeKind kind, Mark mark) {
    const std::uint32_t i = doc_.size();
    if (open_.size() >= kMaxDepth || !doc_.TryAppendCollection<kPositions>(kind, mark.line + 1, mark.index))
      return Start(kind, mark, nullptr, nullptr);
    if (!open_.empty()) ++open_.back().children;
    open_.push_back({i, 0});
    return true;
  }
  void End();
  bool Alias(const char* anchor, Mark mark);

  // Line `k` (from 0) of the text starts at byte `start`: a reader that
  // walks the lines tells the document's line index, when it keeps one.
  void NoteLine(std::size_t k, std::size_t start) {
    if (const LineIndex* lines = doc_.lines()) lines->NoteLine(k, start);
  }
  // True when the document keeps positions.
  [[nodiscard]] bool keeps_positions() const { return positions_; }
  // The byte offsets at which the next node begins and (a scalar, when
  // spans are kept) ends, for a front end whose marks do not count bytes;
  // without them the node begins at its mark's offset and has no end.
  static constexpr std::size_t kNoOffset = ~std::size_t(0);
  void NextSpan(std::size_t begin, std::size_t end) {
    next_begin_ = begin;
    next_end_ = end;
  }

  [[nodiscard]] const Error& err() const { return err_; }
  // err() as a refusal finding: where the node it refuses begins ({0, 0}
  // when the refusal is the text's as a whole) and the problem without
  // "yaml: line N: ". Null before err() is set.
  [[nodiscard]] std::unique_ptr<Finding> TakeProblem() { return std::move(problem_); }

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
  // The byte offset at which the node of `mark` begins.
  [[nodiscard]] std::size_t BeginOf(const Mark& mark) const {
    return next_begin_ != kNoOffset ? next_begin_ : mark.index;
  }
  bool Refuse(const Mark* mark, std::string problem);

  Document& doc_;
  std::string_view source_;
  std::vector<Open> open_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::unordered_map<std::string, std::uint32_t> tag_ids_;
  Error err_;
  std::unique_ptr<Finding> problem_;
  bool positions_ = false;
  std::size_t next_begin_ = kNoOffset;
  std::size_t next_end_ = kNoOffset;
};

}  // namespace platform::yaml
