// The YAML reader: the first document of a text as a compact node tree.
//
// Read() reads the whole first document into a Document before anything is
// applied, so a text that is not well-formed YAML is refused as a whole: the
// writer's own form through a fast front end of its own, every other text
// through libyaml's parser, which gives the same tree. The tree is flat: nodes are numbered
// in document order in a chunked arena, a collection's children follow it
// directly, and a scalar's text is a slice of the caller's text wherever the
// bytes are the same (a side pool holds the rest), so the tree costs a small
// constant per node and nothing is ever destroyed recursively.
//
//   auto [doc, err] = yaml::Read(text);   // text must outlive doc
//   if (!err.ok()) return err;
//   for (uint32_t c = doc.FirstChild(0), k = 0; k < doc.node(0).b; ++k, c = doc.Next(c)) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/platform/error.hpp"

namespace platform::yaml {

// Collections nested deeper than this are refused while reading.
inline constexpr std::uint32_t kMaxDepth = 1000;

enum class NodeKind : std::uint8_t { kScalar, kSequence, kMapping, kAlias };

// One node of a Document (12 bytes).
struct Node {
  // The members have no initialisers, so that a fresh chunk of nodes is not
  // cleared before use; the reader sets every node it adds (Node{} is zero).

  // kScalar: offset of the text (in the source or the pool); collections: the
  // number one past the node's last descendant; kAlias: the node it stands for.
  std::uint32_t a;
  // kScalar: length of the text; collections: number of children (a mapping
  // has two per pair, key then value); kAlias: number of the anchor's name.
  std::uint32_t b;
  // The line (low 26 bits; Document::Line gives the whole of it), the kind
  // (2 bits) and the flags (high 4 bits).
  std::uint32_t bits;

  static constexpr std::uint32_t kPlain = 1;    // a scalar written without quotes or block indicator
  static constexpr std::uint32_t kPooled = 2;   // the text lives in the pool, not in the source
  static constexpr std::uint32_t kTagged = 4;   // the text gives an explicit tag
  static constexpr std::uint32_t kFarLine = 8;  // the line does not fit in 26 bits
  static constexpr unsigned kLineBits = 26;
  static constexpr std::uint32_t kLineMask = (1u << kLineBits) - 1;

  [[nodiscard]] NodeKind kind() const { return NodeKind((bits >> kLineBits) & 3); }
  [[nodiscard]] std::uint32_t flags() const { return bits >> (kLineBits + 2); }
  [[nodiscard]] bool is(std::uint32_t flag) const { return (flags() & flag) != 0; }
};
static_assert(sizeof(Node) == 12 && std::is_trivially_default_constructible_v<Node>);

// The node tree of a text's first document. Node 0 is the root; a Document
// without a document (an empty text, or only comments) has no nodes. It
// refers to the text it was read from, which must outlive it.
class Document {
 public:
  Document() = default;
  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;

  // True when the text held no document at all.
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] std::uint32_t size() const { return size_; }
  [[nodiscard]] const Node& node(std::uint32_t i) const { return chunks_[i >> kChunkBits][i & kChunkMask]; }

  // The first child of collection i (meaningful when it has children) and
  // the node after the subtree of i, which is i's next sibling.
  [[nodiscard]] static std::uint32_t FirstChild(std::uint32_t i) { return i + 1; }
  [[nodiscard]] std::uint32_t Next(std::uint32_t i) const {
    const Node& n = node(i);
    return n.kind() == NodeKind::kSequence || n.kind() == NodeKind::kMapping ? n.a : i + 1;
  }
  // The line on which node i begins, counted from 1.
  [[nodiscard]] std::size_t Line(std::uint32_t i) const;

  // The text of scalar i as the parser gave it (quotes removed, escapes resolved).
  [[nodiscard]] std::string_view Value(std::uint32_t i) const {
    const Node& n = node(i);
    if (n.b == 0) return {};
    return n.is(Node::kPooled) ? Pooled(n) : std::string_view(source_.data() + n.a, n.b);
  }
  // The explicit tag of node i in its full form (e.g. "tag:yaml.org,2002:str"), or "" when none.
  [[nodiscard]] std::string_view Tag(std::uint32_t i) const {
    return node(i).is(Node::kTagged) ? TagOf(i) : std::string_view();
  }
  // The anchor name of alias node i.
  [[nodiscard]] std::string_view AliasName(std::uint32_t i) const { return names_[node(i).b]; }
  // False when the text gives no anchor, so that no node is an alias.
  [[nodiscard]] bool has_anchors() const { return !names_.empty(); }
  // Frees the nodes before node i, whole chunks of them, for a reader that
  // goes through the tree once in order; node(j) is then invalid for those
  // j. Texts, tags and the count stay.
  void ReleaseBefore(std::uint32_t i) {
    for (std::uint32_t k = i >> kChunkBits; k > 0 && chunks_[k - 1]; --k) chunks_[k - 1].reset();
  }

 private:
  friend class TreeBuilder;
  static constexpr unsigned kChunkBits = 12;
  static constexpr std::uint32_t kChunkMask = (1u << kChunkBits) - 1;
  static constexpr std::size_t kPoolChunk = 64 * 1024;

  std::string_view Pooled(const Node& n) const;
  std::string_view TagOf(std::uint32_t i) const;

  std::string_view source_;
  std::vector<std::unique_ptr<Node[]>> chunks_;
  std::uint32_t size_ = 0;
  // Texts that differ from the source bytes, in chunks that never move.
  std::vector<std::unique_ptr<char[]>> pool_;
  std::vector<std::uint32_t> pool_base_;  // global offset of each pool chunk
  std::uint32_t pool_used_ = 0;           // bytes used in the last chunk
  std::uint32_t pool_cap_ = 0;            // capacity of the last chunk
  // Explicit tags: (node, tag number) in node order, and the distinct tags.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> tagged_;
  std::vector<std::string> tags_;
  std::vector<std::string> names_;                                // anchor names
  std::vector<std::pair<std::uint32_t, std::size_t>> far_lines_;  // (node, line) for kFarLine nodes
};

struct ReadResult {
  Document doc;
  Error err;
};

// Reads the events of the first document of `text` into a Document; later
// documents are not read. A text that is not well-formed YAML, that refers to
// an unknown anchor, or that nests collections deeper than kMaxDepth gives an
// empty Document and an error "yaml: " + "line N: " (where the problem can be
// placed) + the problem. Texts of 4 GiB or more are refused.
[[nodiscard]] ReadResult Read(std::string_view text);

namespace detail {

// Read()'s two front ends, open to tests that compare them.
//
// ReadBlockForm reads the configuration writer's form without libyaml: block
// mappings nested by indentation (the top one at column 0) with plain keys
// of letters, digits and _ - . / (words parted by spaces); sequences at
// their key's column, of mappings, scalars and empty flow collections;
// plain texts (continued on deeper lines), single- and double-quoted texts
// (folded over lines, every escape libyaml knows but the escaped line
// break), literal blocks with their indicators, "!!binary" before a plain or
// quoted text, "[]" and "{}"; comments and blank lines. Anchors, aliases,
// other tags, flow collections with content, folded blocks, directives,
// document markers, empty values, tabs, CR, NEL, byte-order marks, control
// characters and invalid UTF-8 are outside it. It fills `doc` exactly as
// libyaml's tree of the same text and returns true, or returns false and
// leaves `doc` alone for anything outside that form.
[[nodiscard]] bool ReadBlockForm(std::string_view text, Document& doc);

// The full parser: libyaml's events.
[[nodiscard]] ReadResult ReadWithLibyaml(std::string_view text);

}  // namespace detail

}  // namespace platform::yaml
