#include "internal/platform/yaml/reader.hpp"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace platform::yaml {

// Builds a Document from parser events; the friend of Document that fills it.
class TreeBuilder {
 public:
  TreeBuilder(Document& doc, std::string_view text) : doc_(doc) { doc_.source_ = text; }

  // Each returns false with err() set when the text must be refused.
  bool Scalar(const yaml_event_t& ev) {
    std::uint32_t i = 0;
    if (!Add(NodeKind::kScalar, ev.start_mark, ev.data.scalar.anchor, ev.data.scalar.tag, i)) return false;
    Node& n = At(i);
    if (ev.data.scalar.style == YAML_PLAIN_SCALAR_STYLE) Flag(n, Node::kPlain);
    std::string_view value(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
    n.b = std::uint32_t(value.size());
    if (value.empty()) return true;
    // The parser's marks may count characters rather than bytes, and quotes,
    // escapes and folding change the text, so a slice is used only after the
    // bytes compare equal; everything else is copied into the pool.
    std::string_view src = doc_.source_;
    for (std::size_t at : {ev.start_mark.index, ev.start_mark.index + 1}) {
      if (at <= src.size() && src.size() - at >= value.size() &&
          std::memcmp(src.data() + at, value.data(), value.size()) == 0) {
        n.a = std::uint32_t(at);
        return true;
      }
    }
    Flag(n, Node::kPooled);
    n.a = Pool(value);
    return true;
  }

  bool Start(NodeKind kind, const yaml_mark_t& mark, const yaml_char_t* anchor, const yaml_char_t* tag) {
    if (open_.size() >= kMaxDepth) {
      err_ = Error("yaml: line " + std::to_string(mark.line + 1) + ": nesting exceeds " +
                   std::to_string(kMaxDepth) + " levels");
      return false;
    }
    std::uint32_t i = 0;
    if (!Add(kind, mark, anchor, tag, i)) return false;
    open_.push_back({i, 0});
    return true;
  }

  void End() {
    Open o = open_.back();
    open_.pop_back();
    Node& n = At(o.node);
    n.a = doc_.size_;
    n.b = o.children;
  }

  bool Alias(const yaml_event_t& ev) {
    std::string name(reinterpret_cast<const char*>(ev.data.alias.anchor));
    auto it = anchors_.find(name);
    if (it == anchors_.end()) {
      err_ = Error("yaml: line " + std::to_string(ev.start_mark.line + 1) + ": unknown anchor '" + name +
                   "' referenced");
      return false;
    }
    std::uint32_t i = 0;
    if (!Add(NodeKind::kAlias, ev.start_mark, nullptr, nullptr, i)) return false;
    At(i).a = it->second.node;
    At(i).b = it->second.name;
    return true;
  }

  const Error& err() const { return err_; }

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

  bool Add(NodeKind kind, const yaml_mark_t& mark, const yaml_char_t* anchor, const yaml_char_t* tag,
           std::uint32_t& i) {
    if (doc_.size_ == std::numeric_limits<std::uint32_t>::max()) {
      err_ = Error("yaml: the document has too many nodes");
      return false;
    }
    i = doc_.size_++;
    if ((i & Document::kChunkMask) == 0)
      doc_.chunks_.push_back(std::make_unique<Node[]>(Document::kChunkMask + 1));
    Node& n = At(i);
    n = Node{};
    n.bits = std::uint32_t(kind) << Node::kLineBits;
    std::size_t line = mark.line + 1;
    if (line <= Node::kLineMask) {
      n.bits |= std::uint32_t(line);
    } else {
      Flag(n, Node::kFarLine);
      doc_.far_lines_.emplace_back(i, line);
    }
    if (!open_.empty()) ++open_.back().children;
    if (anchor) {
      std::string name(reinterpret_cast<const char*>(anchor));
      auto [it, added] = anchors_.try_emplace(std::move(name), Anchor{i, 0});
      if (added) {
        it->second.name = std::uint32_t(doc_.names_.size());
        doc_.names_.push_back(it->first);
      } else {
        // A later anchor of the same name takes over for the aliases after it.
        it->second.node = i;
      }
    }
    if (tag) {
      std::string t(reinterpret_cast<const char*>(tag));
      auto [it, added] = tag_ids_.try_emplace(std::move(t), std::uint32_t(doc_.tags_.size()));
      if (added) doc_.tags_.push_back(it->first);
      doc_.tagged_.emplace_back(i, it->second);
      Flag(n, Node::kTagged);
    }
    return true;
  }

  std::uint32_t Pool(std::string_view value) {
    if (doc_.pool_.empty() || doc_.pool_cap_ - doc_.pool_used_ < value.size()) {
      std::uint32_t base = doc_.pool_.empty() ? 0 : doc_.pool_base_.back() + doc_.pool_used_;
      std::size_t cap = std::max(Document::kPoolChunk, value.size());
      doc_.pool_.push_back(std::make_unique<char[]>(cap));
      doc_.pool_base_.push_back(base);
      doc_.pool_cap_ = std::uint32_t(cap);
      doc_.pool_used_ = 0;
    }
    std::memcpy(doc_.pool_.back().get() + doc_.pool_used_, value.data(), value.size());
    std::uint32_t at = doc_.pool_base_.back() + doc_.pool_used_;
    doc_.pool_used_ += std::uint32_t(value.size());
    return at;
  }

  Document& doc_;
  std::vector<Open> open_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::unordered_map<std::string, std::uint32_t> tag_ids_;
  Error err_;
};

std::string_view Document::Value(std::uint32_t i) const {
  const Node& n = node(i);
  if (n.b == 0) return {};
  if (!n.is(Node::kPooled)) return source_.substr(n.a, n.b);
  // Chunks are laid end to end in the global offset space; a text never
  // straddles two of them.
  std::size_t c =
      std::size_t(std::upper_bound(pool_base_.begin(), pool_base_.end(), n.a) - pool_base_.begin()) - 1;
  return {pool_[c].get() + (n.a - pool_base_[c]), n.b};
}

std::string_view Document::Tag(std::uint32_t i) const {
  if (!node(i).is(Node::kTagged)) return {};
  auto it = std::lower_bound(tagged_.begin(), tagged_.end(), std::make_pair(i, std::uint32_t(0)));
  return tags_[it->second];
}

std::size_t Document::Line(std::uint32_t i) const {
  const Node& n = node(i);
  if (!n.is(Node::kFarLine)) return n.bits & Node::kLineMask;
  auto it = std::lower_bound(far_lines_.begin(), far_lines_.end(), std::make_pair(i, std::size_t(0)));
  return it->second;
}

namespace {

class Parser {
 public:
  Parser() { ok_ = yaml_parser_initialize(&p_) == 1; }
  ~Parser() {
    if (ok_) yaml_parser_delete(&p_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  bool ok() const { return ok_; }
  yaml_parser_t* get() { return &p_; }

 private:
  yaml_parser_t p_{};
  bool ok_ = false;
};

class Event {
 public:
  Event() = default;
  ~Event() {
    if (filled_) yaml_event_delete(&ev_);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  bool Next(yaml_parser_t* p) {
    if (filled_) yaml_event_delete(&ev_);
    filled_ = yaml_parser_parse(p, &ev_) == 1;
    return filled_;
  }
  const yaml_event_t& operator*() const { return ev_; }

 private:
  yaml_event_t ev_{};
  bool filled_ = false;
};

// The line of a byte offset, counting line breaks as the parser does.
std::size_t LineAt(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++line;
  }
  return line;
}

Error ParserError(yaml_parser_t& p, std::string_view text) {
  std::string where;
  switch (p.error) {
    case YAML_READER_ERROR:
      // Encoding problems carry a byte offset instead of a mark.
      where = "line " + std::to_string(LineAt(text, p.problem_offset)) + ": ";
      break;
    case YAML_SCANNER_ERROR:
    case YAML_PARSER_ERROR: where = "line " + std::to_string(p.problem_mark.line + 1) + ": "; break;
    default: break;
  }
  std::string problem =
      p.problem ? p.problem : (p.error == YAML_MEMORY_ERROR ? "out of memory" : "unknown problem");
  return Error("yaml: " + where + problem);
}

}  // namespace

ReadResult Read(std::string_view text) {
  ReadResult out;
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    out.err = Error("yaml: the text is too large to read (4 GiB or more)");
    return out;
  }
  Parser parser;
  if (!parser.ok()) {
    out.err = Error("yaml: cannot initialize the YAML parser");
    return out;
  }
  yaml_parser_set_input_string(parser.get(), reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  TreeBuilder b(out.doc, text);
  Event ev;
  bool ok = true;
  bool done = false;
  while (ok && !done) {
    if (!ev.Next(parser.get())) {
      out.err = ParserError(*parser.get(), text);
      break;
    }
    const yaml_event_t& e = *ev;
    switch (e.type) {
      case YAML_SCALAR_EVENT: ok = b.Scalar(e); break;
      case YAML_SEQUENCE_START_EVENT:
        ok = b.Start(NodeKind::kSequence, e.start_mark, e.data.sequence_start.anchor,
                     e.data.sequence_start.tag);
        break;
      case YAML_MAPPING_START_EVENT:
        ok = b.Start(NodeKind::kMapping, e.start_mark, e.data.mapping_start.anchor, e.data.mapping_start.tag);
        break;
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: b.End(); break;
      case YAML_ALIAS_EVENT: ok = b.Alias(e); break;
      // Only the first document is read; the rest of the stream is not parsed.
      case YAML_DOCUMENT_END_EVENT:
      case YAML_STREAM_END_EVENT: done = true; break;
      default: break;
    }
  }
  if (!ok) out.err = b.err();
  if (!out.err.ok()) out.doc = Document();
  return out;
}

}  // namespace platform::yaml
