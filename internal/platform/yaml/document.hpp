// The reader's node tree: the first document of a text as numbered nodes.
//
// Nodes are numbered in document order in a chunked arena; a collection's
// children follow it directly, and a scalar's text is a slice of the source
// text wherever the bytes are the same (a side pool holds the rest), so the
// tree costs a small constant per node and nothing is ever destroyed
// recursively. A Document is read through its accessors and filled only
// through its append interface, in document order (the reader's front ends
// do so through TreeBuilder).
//
//   const Document& doc = ...;
//   for (std::uint32_t c : doc.Children(0))
//     if (doc.node(c).kind() == NodeKind::kScalar) Use(doc.Value(c));
//   for (auto [key, value] : doc.Pairs(0)) Apply(doc.Value(key), value);
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "internal/platform/yaml/line_index.hpp"

namespace platform::yaml {

enum class NodeKind : std::uint8_t { kScalar, kSequence, kMapping, kAlias };

// One node of a Document (12 bytes). `Node n;` is a scalar on line 0 with
// an empty text and no flags.
class Node {
 public:
  Node() = default;

  static constexpr std::uint32_t kPlain = 1;    // a scalar written without quotes or block indicator
  static constexpr std::uint32_t kPooled = 2;   // the text lives in the pool, not in the source
  static constexpr std::uint32_t kTagged = 4;   // the text gives an explicit tag
  static constexpr std::uint32_t kFarLine = 8;  // the line does not fit in the node (Document::Line has it)
  static constexpr unsigned kLineBits = 26;
  static constexpr std::uint32_t kLineMask = (1u << kLineBits) - 1;

  [[nodiscard]] NodeKind kind() const { return NodeKind((bits_ >> kLineBits) & 3); }
  [[nodiscard]] std::uint32_t flags() const { return bits_ >> (kLineBits + 2); }
  [[nodiscard]] bool is(std::uint32_t flag) const { return (flags() & flag) != 0; }
  [[nodiscard]] bool is_collection() const {
    return kind() == NodeKind::kSequence || kind() == NodeKind::kMapping;
  }

  // A collection's number of children (a mapping has two per pair, key then
  // value) and the number one past its last descendant.
  [[nodiscard]] std::uint32_t children() const { return b_; }
  [[nodiscard]] std::uint32_t end() const { return a_; }
  // The node an alias stands for.
  [[nodiscard]] std::uint32_t alias_target() const { return a_; }
  // Where a scalar's text lies (in the source, or in the pool when kPooled)
  // and its length in bytes.
  [[nodiscard]] std::uint32_t text_offset() const { return a_; }
  [[nodiscard]] std::uint32_t text_length() const { return b_; }

 private:
  friend class Document;
  Node(std::uint32_t a, std::uint32_t b, std::uint32_t bits) : a_(a), b_(b), bits_(bits) {}

  // The meaning of a_ and b_ depends on the kind, as the accessors say; for
  // an alias b_ is the number of the anchor's name.
  std::uint32_t a_ = 0;
  std::uint32_t b_ = 0;
  // The line (low 26 bits), the kind (2 bits) and the flags (high 4 bits).
  std::uint32_t bits_ = 0;
};
static_assert(sizeof(Node) == 12 && std::is_trivially_copyable_v<Node> &&
              std::is_trivially_destructible_v<Node>);

// The node tree of a text's first document. Node 0 is the root; a Document
// without a document (an empty text, or only comments) has no nodes. It
// refers to the text it was read from, which must outlive it.
class Document {
 public:
  class ChildRange;
  class PairRange;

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
    return n.is_collection() ? n.end() : i + 1;
  }
  // The children of collection i in order, and a mapping's pairs (key,
  // value). A range takes the count when it is made and finds each next
  // child before the current one is handed out, so the current child's
  // nodes may be freed (ReleaseBefore) and the collection's node too.
  [[nodiscard]] ChildRange Children(std::uint32_t i) const;
  [[nodiscard]] PairRange Pairs(std::uint32_t i) const;
  // The line on which node i begins, counted from 1.
  [[nodiscard]] std::size_t Line(std::uint32_t i) const;

  // Positions, kept when the text was read for them (ReadOptions::positions);
  // a reading without them keeps nothing of this and costs nothing for it.
  //
  // Begin(i) is the byte offset in the source text at which node i begins,
  // as libyaml's start marks place it: a key's or a plain scalar's first
  // character; a quoted scalar's opening quote; a block scalar's "|" or ">";
  // a node's tag or anchor where it has one ("!!binary x" begins at "!");
  // a block mapping's first key and a block sequence's first "-"; a flow
  // collection's "[" or "{"; an alias's "*". The bytes from Begin(i) on
  // are the node's own text, so an editor can replace or insert there.
  //
  // End(i), kept only with ReadOptions::spans, is the byte offset just past
  // scalar i, as libyaml's end marks place it: after a plain scalar's last
  // character (trailing blanks and comments not included, its continuation
  // lines included); after a quoted scalar's closing quote; for a block
  // scalar, the start of the first line after it that is neither its
  // content nor blank (or the text's end), so that [Begin, End) holds its
  // header, its lines and the blank lines it keeps. For other nodes, and
  // without spans, End(i) == Begin(i).
  //
  //   Read(text, {.positions = true, .spans = true}) then, for scalar i,
  //   text.replace(doc.Begin(i), doc.End(i) - doc.Begin(i), "new") replaces it.
  //
  // A text that libyaml reads as UTF-16 (one that starts with its byte-order
  // mark) has no such byte offsets: its nodes' offsets are libyaml's lines
  // and columns laid over its bytes, which give them back where no byte of
  // a character before the node reads as a line break, and are nothing to
  // edit at.
  [[nodiscard]] bool keeps_positions() const { return lines_ != nullptr; }
  [[nodiscard]] bool keeps_spans() const { return keeps_spans_; }
  [[nodiscard]] std::uint32_t Begin(std::uint32_t i) const {
    return i < begun_ && begins_[i >> kChunkBits] ? begins_[i >> kChunkBits][i & kChunkMask] : 0;
  }
  [[nodiscard]] std::uint32_t End(std::uint32_t i) const {
    return i < ends_.size() && ends_[i] != kNoEnd ? ends_[i] : Begin(i);
  }
  // The column on which node i begins, counted from 1 in characters (the
  // line index's count of Begin(i)); 0 when positions are not kept.
  [[nodiscard]] std::size_t Column(std::uint32_t i) const {
    return lines_ && i < begun_ ? lines_->PositionOf(Begin(i)).column : 0;
  }
  // The source text's line index, kept with positions (null without): the
  // one rule of lines and columns, for the document's users as for itself.
  [[nodiscard]] const LineIndex* lines() const { return lines_.get(); }
  // Hands the index over to be kept beyond the document (by a report that
  // turns byte offsets into positions when asked); the document keeps no
  // positions afterwards.
  [[nodiscard]] std::unique_ptr<const LineIndex> TakeLines() { return std::move(lines_); }
  // The size in bytes of the text the document was read from.
  [[nodiscard]] std::size_t source_size() const { return source_.size(); }

  // The text of scalar i as the parser gave it (quotes removed, escapes resolved).
  [[nodiscard]] std::string_view Value(std::uint32_t i) const { return TextOf(node(i)); }
  // The same for a scalar node of this document already looked up (or a
  // copy of one).
  [[nodiscard]] std::string_view TextOf(const Node& n) const {
    if (n.b_ == 0) return {};
    return n.is(Node::kPooled) ? Pooled(n) : std::string_view(source_.data() + n.a_, n.b_);
  }
  // The explicit tag of node i in its full form (e.g. "tag:yaml.org,2002:str"), or "" when none.
  [[nodiscard]] std::string_view Tag(std::uint32_t i) const {
    return node(i).is(Node::kTagged) ? TagOf(i) : std::string_view();
  }
  // The anchor name of alias node i.
  [[nodiscard]] std::string_view AliasName(std::uint32_t i) const { return names_[node(i).b_]; }
  // False when the text gives no anchor, so that no node is an alias.
  [[nodiscard]] bool has_anchors() const { return !names_.empty(); }
  // Frees the nodes before node i, whole chunks of them, for a reader that
  // goes through the tree once in order; node(j) is then invalid for those
  // j, and so is Begin(j) (their begins go with them). Texts, tags and the
  // count stay.
  void ReleaseBefore(std::uint32_t i) {
    for (std::uint32_t k = i >> kChunkBits; k > 0 && chunks_[k - 1]; --k) {
      chunks_[k - 1].reset();
      if (k - 1 < begins_.size()) begins_[k - 1].reset();
    }
  }

  // The append interface. Nodes are added in document order, each before
  // its children; a collection is closed once its last descendant is in.

  // The text the nodes' slices refer to; set once, before the first node.
  void SetSource(std::string_view text) { source_ = text; }
  // True when no further node can be added.
  [[nodiscard]] bool full() const { return size_ == kMaxNodes; }
  // Appends a node of `kind` beginning on `line` (from 1), with no text,
  // children or flags, and returns its number. The document must not be full.
  std::uint32_t Append(NodeKind kind, std::size_t line);
  // Append() of a scalar whose text is the source's bytes [offset, offset +
  // length), and of a collection, for the common case only: they return
  // false and change nothing when the node needs more room or a far line.
  // Inline, as the fast front end adds most of its nodes through them.
  // kPositions is whether the document keeps positions: the node then
  // begins at byte `begin`, which a document without them never looks at,
  // so that its appends test nothing more (and without kPositions a
  // document that keeps positions takes no node here).
  template <bool kPositions = false>
  bool TryAppendSlice(std::uint32_t offset, std::uint32_t length, std::size_t line, bool plain,
                      std::size_t begin = 0) {
    const std::uint32_t i = size_;
    if (i >= (kPositions ? room_ : fast_room_) || line > Node::kLineMask) return false;
    Put(i, Node(offset, length, Bits(NodeKind::kScalar, line) | (plain ? Flag(Node::kPlain) : 0)));
    if constexpr (kPositions) AddBegin(i, begin);
    return true;
  }
  template <bool kPositions = false>
  bool TryAppendCollection(NodeKind kind, std::size_t line, std::size_t begin = 0) {
    const std::uint32_t i = size_;
    if (i >= (kPositions ? room_ : fast_room_) || line > Node::kLineMask) return false;
    Put(i, Node(0, 0, Bits(kind, line)));
    if constexpr (kPositions) AddBegin(i, begin);
    return true;
  }
  // Sets `flag` on node i.
  void SetFlag(std::uint32_t i, std::uint32_t flag) { At(i).bits_ |= Flag(flag); }
  // Gives scalar i the source's bytes [offset, offset + length) as its text.
  void SetSlice(std::uint32_t i, std::uint32_t offset, std::uint32_t length) {
    At(i).a_ = offset;
    At(i).b_ = length;
  }
  // Gives scalar i a copy of `value` as its text, kept in the pool.
  void SetPooled(std::uint32_t i, std::string_view value);
  // Closes collection i, which has `children` children, after its last descendant.
  void Close(std::uint32_t i, std::uint32_t children) {
    At(i).a_ = size_;
    At(i).b_ = children;
  }
  // Makes the document keep each node's begin (and with `spans`, each
  // scalar's end) and a line index of the source; called after SetSource()
  // and before the first node, by a reader asked for positions.
  void KeepPositions(bool spans);
  // Sets the begin of node i, the last one added, and the end of scalar i.
  void SetBegin(std::uint32_t i, std::size_t offset);
  void SetEnd(std::uint32_t i, std::size_t offset);
  // The number of distinct explicit tags and tag number t's text; node i's
  // tag number (meaningful when i has a tag), so that a reader can resolve
  // each distinct tag once.
  [[nodiscard]] std::uint32_t tag_count() const { return std::uint32_t(tags_.size()); }
  [[nodiscard]] std::string_view TagText(std::uint32_t t) const { return tags_[t]; }
  [[nodiscard]] std::uint32_t TagNumber(std::uint32_t i) const;
  // Adds an anchor name and returns its number.
  std::uint32_t AddName(std::string name);
  // Makes alias i stand for node `target`, under the anchor name numbered `name`.
  void SetAlias(std::uint32_t i, std::uint32_t target, std::uint32_t name) {
    At(i).a_ = target;
    At(i).b_ = name;
  }
  // Adds a distinct tag and returns its number.
  std::uint32_t AddTag(std::string tag);
  // Gives node i, the last one added, the tag numbered `tag`.
  void SetTag(std::uint32_t i, std::uint32_t tag);

 private:
  // A full chunk of nodes (16,384 of 12 bytes) is larger than the C
  // allocator's threshold for a mapping of its own, so a chunk that a
  // decoding frees behind it (ReleaseBefore) goes back to the system at
  // once and the records made after it do not stand beside it.
  static constexpr unsigned kChunkBits = 14;
  static constexpr std::uint32_t kChunkMask = (1u << kChunkBits) - 1;
  static constexpr std::size_t kPoolChunk = std::size_t{64} * 1024;
  static constexpr std::uint32_t kMaxNodes = ~std::uint32_t(0);

  // Node storage is taken uninitialised: each node is made as it is added,
  // so a chunk is never cleared in advance.
  struct FreeNodes {
    void operator()(Node* p) const { ::operator delete(p); }
  };
  using Chunk = std::unique_ptr<Node[], FreeNodes>;

  static std::uint32_t Bits(NodeKind kind, std::size_t line) {
    return (std::uint32_t(kind) << Node::kLineBits) | std::uint32_t(line);
  }
  static std::uint32_t Flag(std::uint32_t flag) { return flag << (Node::kLineBits + 2); }
  Node& At(std::uint32_t i) { return chunks_[i >> kChunkBits][i & kChunkMask]; }
  // Makes node i, the next one, from n. The count is set from i rather than
  // incremented, as the node's stores might otherwise force it to be reloaded.
  void Put(std::uint32_t i, const Node& n) {
    ::new (&chunks_.back()[i & kChunkMask]) Node(n);
    size_ = i + 1;
  }
  void MakeRoom();
  // The begin of the node just added, which every node before it has.
  void AddBegin(std::uint32_t i, std::size_t begin) {
    const std::size_t k = i >> kChunkBits;
    if (k >= begins_.size()) AddBeginChunk();
    begins_[k][i & kChunkMask] = std::uint32_t(std::min(begin, source_.size()));
    begun_ = i + 1;
  }
  // Adds the next chunk of begins, zeroed (a node not given one begins at 0).
  void AddBeginChunk();
  std::string_view Pooled(const Node& n) const;
  std::string_view TagOf(std::uint32_t i) const;

  std::string_view source_;
  std::vector<Chunk> chunks_;
  std::uint32_t size_ = 0;
  // Nodes the chunks hold room for. The first chunk is sized from the
  // source and grows up to a full chunk; later chunks are full size.
  std::size_t room_ = 0;
  // Nodes the inline appends may fill: room_, or none while positions are
  // kept, so that every node comes through Append() with its begin and the
  // inline appends need no test of their own.
  std::size_t fast_room_ = 0;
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
  // Positions: by node, when kept; kNoEnd for a node without an end.
  static constexpr std::uint32_t kNoEnd = ~std::uint32_t(0);
  std::unique_ptr<const LineIndex> lines_;
  // Begins in chunks of as many nodes as the nodes' own, freed with them
  // (ReleaseBefore), so that a decoding that spends the document spends its
  // begins too; begun_ is one past the last node given a begin.
  std::vector<std::unique_ptr<std::uint32_t[]>> begins_;
  std::uint32_t begun_ = 0;
  std::vector<std::uint32_t> ends_;
  bool keeps_spans_ = false;
};

// The children of one collection (Document::Children).
class Document::ChildRange {
 public:
  class iterator {
   public:
    iterator(const Document* doc, std::uint32_t first, std::uint32_t left)
        : doc_(doc), cur_(first), left_(left) {
      if (left_ > 0) next_ = doc_->Next(cur_);
    }
    std::uint32_t operator*() const { return cur_; }
    iterator& operator++() {
      cur_ = next_;
      if (--left_ > 0) next_ = doc_->Next(cur_);
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return left_ == 0; }

   private:
    const Document* doc_;
    std::uint32_t cur_;
    std::uint32_t next_ = 0;
    std::uint32_t left_;
  };
  ChildRange(const Document& doc, std::uint32_t i) : doc_(&doc), i_(i), count_(doc.node(i).children()) {}
  [[nodiscard]] iterator begin() const { return {doc_, FirstChild(i_), count_}; }
  [[nodiscard]] std::default_sentinel_t end() const { return {}; }
  [[nodiscard]] std::uint32_t size() const { return count_; }

 private:
  const Document* doc_;
  std::uint32_t i_;
  std::uint32_t count_;
};

// The (key, value) pairs of one mapping (Document::Pairs).
class Document::PairRange {
 public:
  struct Pair {
    std::uint32_t key;
    std::uint32_t value;
  };
  class iterator {
   public:
    iterator(const Document* doc, std::uint32_t first, std::uint32_t left) : doc_(doc), left_(left) {
      if (left_ > 0) Load(first);
    }
    Pair operator*() const { return cur_; }
    iterator& operator++() {
      if (--left_ > 0) Load(next_);
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return left_ == 0; }

   private:
    // The node after the value is read only as the value's end, which the
    // value's own node holds, so it is found for the last pair too.
    void Load(std::uint32_t key) {
      cur_.key = key;
      cur_.value = doc_->Next(key);
      next_ = doc_->Next(cur_.value);
    }
    const Document* doc_;
    Pair cur_{0, 0};
    std::uint32_t next_ = 0;
    std::uint32_t left_;
  };
  PairRange(const Document& doc, std::uint32_t i) : doc_(&doc), i_(i), count_(doc.node(i).children() / 2) {}
  [[nodiscard]] iterator begin() const { return {doc_, FirstChild(i_), count_}; }
  [[nodiscard]] std::default_sentinel_t end() const { return {}; }
  [[nodiscard]] std::uint32_t size() const { return count_; }

 private:
  const Document* doc_;
  std::uint32_t i_;
  std::uint32_t count_;
};

inline Document::ChildRange Document::Children(std::uint32_t i) const { return {*this, i}; }
inline Document::PairRange Document::Pairs(std::uint32_t i) const { return {*this, i}; }

}  // namespace platform::yaml
